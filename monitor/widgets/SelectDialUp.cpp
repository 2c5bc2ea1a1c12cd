#include "monitor/widgets/SelectDialUp.h"

void OpenSelectDialUp(CMonitorApp&, QWidget*, std::function<void(bool connected)> done) {
    if (done) done(false);
}
