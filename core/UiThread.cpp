/*
 * Pairs a blocked mark, when one was taken, with its release as the object dies.
 */
#include "core/UiThread.h"

#include "core/Provider.h"

namespace System {

BlockingWait::BlockingWait() {
    UiThread* ui = findService<UiThread>();
    if (ui && ui->beginBlockingWait())
        m_marked = ui;
}

BlockingWait::~BlockingWait() {
    if (m_marked)
        m_marked->endBlockingWait();
}

} // namespace System
