// A pointer for a headless wlroots compositor, which has no input devices: moves and
// presses through the virtual pointer protocol. The protocol's two interfaces are
// described here by hand (no generated code needed for four requests).
// Usage: wl_pointer WIDTH HEIGHT click X Y | drag X0 Y0 X1 Y1 | move X Y
#include <wayland-client.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Declared ahead because the tables refer to each other: createTypes needs this address, while the
// definition below needs pointerRequests. Without extern, a const object would have to be
// initialised here.
extern const wl_interface virtualPointerInterface;
// One entry per argument, null where the argument is not an object. Five are enough for the
// longest signature that uses the table, "uuuuu".
const wl_interface* noTypes[] = {nullptr, nullptr, nullptr, nullptr, nullptr};
// Matches "?on": the seat, which may be null, then the new pointer object.
const wl_interface* createTypes[] = {&wl_seat_interface, &virtualPointerInterface};
// A request's place in this table is the opcode sent for it, so requests that are not used here
// must stay to keep the later numbers right: "button" is 2, "frame" is 4, "destroy" is 8.
const wl_message pointerRequests[] = {
    {"motion", "uff", noTypes},   {"motion_absolute", "uuuuu", noTypes},
    {"button", "uuu", noTypes},   {"axis", "uuf", noTypes},
    {"frame", "", noTypes},       {"axis_source", "u", noTypes},
    {"axis_stop", "uu", noTypes}, {"axis_discrete", "uufi", noTypes},
    {"destroy", "", noTypes},
};
const wl_message managerRequests[] = {
    {"create_virtual_pointer", "?on", createTypes},
    {"destroy", "", noTypes},
};
// The 9 is the number of entries in pointerRequests and must change with it; the 0 and nullptr say
// that the interface has no events.
const wl_interface virtualPointerInterface = {"zwlr_virtual_pointer_v1", 1, 9,
                                              pointerRequests,           0, nullptr};
const wl_interface managerInterface = {
    "zwlr_virtual_pointer_manager_v1", 1, 2, managerRequests, 0, nullptr};
enum { Motion = 0, MotionAbsolute = 1, Button = 2, Frame = 4 };
constexpr uint32_t kLeftButton = 0x110;  // BTN_LEFT

wl_seat* seat = nullptr;
wl_proxy* manager = nullptr;

// Runs once for each global the compositor announces, during the first roundtrip in main. If
// several seats are announced, the last one is kept.
void global(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
    if (std::strcmp(interface, "wl_seat") == 0)
        seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    if (std::strcmp(interface, managerInterface.name) == 0)
        manager = static_cast<wl_proxy*>(wl_registry_bind(registry, name, &managerInterface, 1));
}
void globalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener registryListener = {global, globalRemove};

struct Pointer {
    wl_display* display;
    wl_proxy* proxy;
    uint32_t width, height, time = 0;

    // The roundtrip sends the queued requests and waits until the compositor has handled them; the
    // sleep then gives clients time to react.
    void pause(int ms) {
        wl_display_roundtrip(display);
        usleep(ms * 1000);
    }
    // The position is a share of width and height: x 100 with width 200 is the middle. The Frame
    // request closes the group of events, and the time grows by 10 with each one so that their
    // order is clear.
    void moveTo(uint32_t x, uint32_t y) {
        wl_proxy_marshal(proxy, MotionAbsolute, time += 10, x, y, width, height);
        wl_proxy_marshal(proxy, Frame);
        pause(60);
    }
    void button(bool pressed) {
        wl_proxy_marshal(proxy, Button, time += 10, kLeftButton, pressed ? 1u : 0u);
        wl_proxy_marshal(proxy, Frame);
        pause(100);
    }
};

}  // namespace

int main(int argc, char** argv) {
    // Makes argv[3] readable; the number of coordinates is checked with each action below.
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s WIDTH HEIGHT click X Y | drag X0 Y0 X1 Y1 | move X Y\n",
                     argv[0]);
        return 2;
    }
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "no Wayland display\n");
        return 1;
    }
    wl_registry_add_listener(wl_display_get_registry(display), &registryListener, nullptr);
    // The globals arrive during this roundtrip, so seat and manager can be tested only after it.
    wl_display_roundtrip(display);
    if (!seat || !manager) {
        std::fprintf(stderr, "the compositor has no virtual pointer\n");
        return 1;
    }
    // Opcode 0 is create_virtual_pointer; the nullptr holds the place of the new object's id,
    // which the library fills in.
    auto* proxy = wl_proxy_marshal_constructor(manager, 0, &virtualPointerInterface, seat, nullptr);
    Pointer pointer{display, proxy, uint32_t(std::atoi(argv[1])), uint32_t(std::atoi(argv[2]))};
    pointer.pause(300);  // clients see the seat gain a pointer first
    const auto at = [&](int i) { return uint32_t(std::atoi(argv[i])); };
    const char* action = argv[3];
    if (std::strcmp(action, "move") == 0 && argc == 6) {
        pointer.moveTo(at(4), at(5));
    } else if (std::strcmp(action, "click") == 0 && argc == 6) {
        pointer.moveTo(at(4), at(5));
        pointer.button(true);
        pointer.button(false);
    } else if (std::strcmp(action, "drag") == 0 && argc == 8) {
        pointer.moveTo(at(4), at(5));
        pointer.button(true);
        for (int step = 1; step <= 4; ++step)
            pointer.moveTo(at(4) + (at(6) - at(4)) * step / 4, at(5) + (at(7) - at(5)) * step / 4);
        pointer.button(false);
    } else {
        std::fprintf(stderr, "unknown action\n");
        return 2;
    }
    wl_proxy_marshal(proxy, 8);  // destroy
    // Lets the compositor handle the destroy request before the connection closes.
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return 0;
}
