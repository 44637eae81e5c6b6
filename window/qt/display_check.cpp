#include "window/qt/display_check.h"

#include "window/qt/user_language.h"
#include "window/texts.h"

#include <cstdlib>
#include <string_view>

namespace subnetchat::linux_qt {

namespace {

bool Set(const char* variable)
{
    const char* value = std::getenv(variable);
    return value && *value;
}

// The value of Qt's own command-line option, as in "-platform offscreen"; null when not given.
const char* Option(int argc, const char* const argv[], std::string_view name)
{
    for (int i = 1; i + 1 < argc; ++i) {
        std::string_view option = argv[i];
        if (option.starts_with("--"))
            option.remove_prefix(1);
        if (option == name)
            return argv[i + 1];
    }
    return nullptr;
}

// Qt tries each platform of a list separated by ';' in turn.
bool EveryPlatformNeedsADisplay(std::string_view platforms)
{
    if (platforms.empty())
        return true; // the default, xcb or wayland
    while (!platforms.empty()) {
        const std::size_t end = platforms.find(';');
        const std::string_view name = platforms.substr(0, end);
        // A platform may carry options after a colon, as in "xcb:nomitshm".
        const std::string_view plugin = name.substr(0, name.find(':'));
        if (!plugin.empty() && !plugin.starts_with("xcb") && !plugin.starts_with("wayland"))
            return false;
        platforms = end == std::string_view::npos ? std::string_view() : platforms.substr(end + 1);
    }
    return true;
}

} // namespace

std::optional<std::string> MissingDisplayProblem(int argc, const char* const argv[])
{
    if (Set("DISPLAY") || Set("WAYLAND_DISPLAY") || Option(argc, argv, "-display"))
        return std::nullopt;
    const char* platform = Option(argc, argv, "-platform");
    if (!platform)
        platform = std::getenv("QT_QPA_PLATFORM");
    if (!EveryPlatformNeedsADisplay(platform ? platform : ""))
        return std::nullopt;
    return Say(UiLanguage(), TextId::NoDisplay);
}

} // namespace subnetchat::linux_qt
