#pragma once

#include <QTest>

#include <chrono>

namespace subnetchat::testing {

// Runs the event loop until condition() holds or the bound has passed, and says whether
// it held. Instead of QTRY_*: from Qt 6.8 on, their own expansion narrows the timeout's
// count to int, which -Wconversion reports at every use.
template <typename Condition>
bool Eventually(Condition condition, std::chrono::milliseconds bound = std::chrono::seconds{5})
{
    return QTest::qWaitFor(condition, static_cast<int>(bound.count()));
}

} // namespace subnetchat::testing
