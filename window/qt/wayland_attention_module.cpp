/*
 * Gets an activation token from the compositor over a borrowed Wayland connection and uses it to
 * activate a surface. Opening binds xdg_activation_v1 on a private event queue. A request then
 * starts one token object, the token call dispatches that queue without blocking until Done has
 * stored the text, and activation sends the text back. The calls share one subnetchat_attention,
 * which lives from a successful open until close. After opening, nothing here reads the socket, so
 * replies arrive only as the connection's owner reads it.
 */
#include "window/qt/wayland_attention_module.h"

#include "xdg-activation-v1-client-protocol.h"

#include <wayland-client.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

struct subnetchat_attention {
    wl_display* display = nullptr;
    wl_event_queue* queue = nullptr; // ours: Qt reads the replies, and we dispatch them here
    wl_registry* registry = nullptr;
    xdg_activation_v1* activation = nullptr;
    xdg_activation_token_v1* token = nullptr; // the request under way
    std::string done;                         // its token, once the compositor gave it
};

namespace subnetchat::linux_qt {

namespace {

void Global(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t)
{
    auto* attention = static_cast<subnetchat_attention*>(data);
    // Version 1 is bound however high the compositor's offer. The null check keeps a second
    // announcement from replacing, and leaking, the first proxy.
    if (!attention->activation && std::string_view(interface) == xdg_activation_v1_interface.name)
        attention->activation =
            static_cast<xdg_activation_v1*>(wl_registry_bind(registry, name, &xdg_activation_v1_interface, 1));
}

// Empty but needed: libwayland aborts when an event finds a null slot in its listener.
void GlobalRemoved(void*, wl_registry*, std::uint32_t) {}

constexpr wl_registry_listener RegistryListener{Global, GlobalRemoved};

// The text lasts only as long as this callback, so it is copied. Clearing token is what tells the
// request and token calls that nothing is awaited.
void Done(void* data, xdg_activation_token_v1* token, const char* text)
{
    auto* attention = static_cast<subnetchat_attention*>(data);
    attention->done = text;
    xdg_activation_token_v1_destroy(token);
    attention->token = nullptr;
}

constexpr xdg_activation_token_v1_listener TokenListener{Done};

void Close(subnetchat_attention* attention)
{
    // Proxies go before the queue they are attached to. The display is flushed, not disconnected,
    // because the connection belongs to the caller.
    if (attention->token)
        xdg_activation_token_v1_destroy(attention->token);
    if (attention->activation)
        xdg_activation_v1_destroy(attention->activation);
    if (attention->registry)
        wl_registry_destroy(attention->registry);
    wl_display_flush(attention->display);
    wl_event_queue_destroy(attention->queue);
    delete attention;
}

} // namespace

} // namespace subnetchat::linux_qt

using namespace subnetchat::linux_qt;

extern "C" {

subnetchat_attention* subnetchat_attention_open(void* display)
{
    auto* attention = new subnetchat_attention;
    attention->display = static_cast<wl_display*>(display);
    attention->queue = wl_display_create_queue(attention->display);
    // The registry on our queue, through a wrapper: Qt's queue never sees its events.
    auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(attention->display));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), attention->queue);
    attention->registry = wl_display_get_registry(wrapper);
    wl_proxy_wrapper_destroy(wrapper);
    wl_registry_add_listener(attention->registry, &RegistryListener, attention);
    // Blocks until the compositor has answered; Global runs inside this call, so activation is set
    // by the time it is tested.
    if (wl_display_roundtrip_queue(attention->display, attention->queue) < 0 || !attention->activation) {
        Close(attention);
        return nullptr;
    }
    return attention;
}

void subnetchat_attention_request(subnetchat_attention* attention, void* surface, const char* appId)
{
    // One token at a time: a request made while another is awaited is dropped.
    if (attention->token)
        return;
    attention->done.clear();
    attention->token = xdg_activation_v1_get_activation_token(attention->activation);
    xdg_activation_token_v1_add_listener(attention->token, &TokenListener, attention);
    xdg_activation_token_v1_set_surface(attention->token, static_cast<wl_surface*>(surface));
    if (appId && *appId)
        xdg_activation_token_v1_set_app_id(attention->token, appId);
    xdg_activation_token_v1_commit(attention->token);
    wl_display_flush(attention->display);
}

int subnetchat_attention_token(subnetchat_attention* attention, char* token, unsigned size)
{
    if (wl_display_dispatch_queue_pending(attention->display, attention->queue) < 0)
        return -1;
    if (attention->token)
        return 0;
    // The size must leave room for the NUL: a token of 36 characters needs at least 37 bytes.
    if (attention->done.empty() || attention->done.size() >= size)
        return -1;
    std::memcpy(token, attention->done.c_str(), attention->done.size() + 1);
    attention->done.clear();
    return 1;
}

void subnetchat_attention_activate(subnetchat_attention* attention, const char* token, void* surface)
{
    xdg_activation_v1_activate(attention->activation, token, static_cast<wl_surface*>(surface));
    wl_display_flush(attention->display);
}

void subnetchat_attention_close(subnetchat_attention* attention)
{
    Close(attention);
}

} // extern "C"
