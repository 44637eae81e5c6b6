#pragma once

#include <QWidget>

#include <functional>

namespace subnetchat::linux_qt {

// Runs work once the shown window's first expose has been handled (its first paint is
// on screen), or after a short wait if the window is never exposed; for start-up work
// that the window need not wait for.
void AfterFirstExpose(QWidget& window, std::function<void()> work);

} // namespace subnetchat::linux_qt
