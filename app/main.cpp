#include "platform/base/Log.h"
int main() {
    zv::Log::Info("zivrel");
    return 0;
}
