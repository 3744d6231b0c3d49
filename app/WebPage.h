#pragma once
// The browser build's questions from the page (WebPage.cpp).
namespace zv {
class AppServices;
}

namespace zivrel {
void SetWebPageServices(zv::AppServices* services);
}
