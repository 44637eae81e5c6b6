// bench_x_shown FILE TITLE: waits until a top-level X window named TITLE is mapped and
// appends "shown NS" (CLOCK_MONOTONIC) to FILE. Watches from outside, so a program run
// under Wine is timed as it is; "ready" on stdout once it watches. Gives up after 60 s.

#include "bench_common.h"

#include <xcb/xcb.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

std::string Title(xcb_connection_t* connection, xcb_window_t window)
{
    const xcb_get_property_cookie_t cookie
        = xcb_get_property(connection, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256);
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection, cookie, nullptr), &std::free);
    if (!reply)
        return {};
    return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                       std::size_t(xcb_get_property_value_length(reply.get())));
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_x_shown FILE TITLE\n");
        return 2;
    }
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "bench_x_shown: no display\n");
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
    // A round trip: the server has the mask before "ready".
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    std::printf("ready\n");
    std::fflush(stdout);

    const std::int64_t deadline = bench::NowNs() + 60'000'000'000;
    pollfd watch{xcb_get_file_descriptor(connection), POLLIN, 0};
    while (bench::NowNs() < deadline) {
        Reply<xcb_generic_event_t> event(xcb_poll_for_event(connection), &std::free);
        if (!event) {
            if (xcb_connection_has_error(connection))
                return 1;
            poll(&watch, 1, 100);
            continue;
        }
        if ((event->response_type & 0x7f) != XCB_MAP_NOTIFY)
            continue;
        const std::int64_t when = bench::NowNs();
        const auto* map = reinterpret_cast<const xcb_map_notify_event_t*>(event.get());
        if (Title(connection, map->window) != argv[2])
            continue;
        const int fd = ::open(argv[1], O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        char line[64];
        const int length = std::snprintf(line, sizeof line, "shown %lld\n", static_cast<long long>(when));
        const bool written = fd >= 0 && ::write(fd, line, std::size_t(length)) == length;
        if (fd >= 0)
            ::close(fd);
        xcb_disconnect(connection);
        return written ? 0 : 1;
    }
    xcb_disconnect(connection);
    return 3;
}
