#include "media/Direct2DService.h"

namespace Media {

Direct2DService::Direct2DService() {
    provider.emplace(*this);
}

Direct2DService::~Direct2DService() {
    provider.reset();
}

Direct2DService& Direct2DService::Get() {
    return System::service<Direct2DService>();
}

} // namespace Media
