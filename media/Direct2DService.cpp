/*
 * Builds the 2D drawing service: its constructor makes the font map for the user's language first,
 * then registers the service for Get().
 */
#include "media/Direct2DService.h"

#include "platform/text/Locale.h"

namespace Media {

Direct2DService::Direct2DService()
    : fontManager(FontManager::registerFont(Platform::Text::FontCollection::system(),
                                            Platform::Text::userLanguage())) {
    provider.emplace(*this);
}

Direct2DService::~Direct2DService() {
    provider.reset();
}

Direct2DService& Direct2DService::Get() {
    return System::service<Direct2DService>();
}

} // namespace Media
