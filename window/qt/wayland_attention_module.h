#pragma once

// The entry points of the module that asks a Wayland compositor for attention through
// xdg-activation-v1. It is loaded only on Wayland, with the display and surfaces of Qt's
// own connection, so that the program links nothing of Wayland on X11.

#ifdef __cplusplus
extern "C" {
#endif

struct subnetchat_attention;

// Null when the compositor has no xdg_activation_v1; waits for its one reply.
struct subnetchat_attention* subnetchat_attention_open(void* wl_display);
// Asks for a token for the surface: one got with no input event's serial, which the
// compositor gives as a mark of attention and never as the focus.
void subnetchat_attention_request(struct subnetchat_attention* attention, void* wl_surface, const char* app_id);
// Reads what came: 1 with the token once it is there (at most size bytes, ended by
// NUL), 0 while it is awaited, -1 when nothing is awaited.
int subnetchat_attention_token(struct subnetchat_attention* attention, char* token, unsigned size);
void subnetchat_attention_activate(struct subnetchat_attention* attention, const char* token, void* wl_surface);
void subnetchat_attention_close(struct subnetchat_attention* attention);

#ifdef __cplusplus
}
#endif
