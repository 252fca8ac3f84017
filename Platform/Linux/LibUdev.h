#pragma once
// libudev, loaded at run time for joystick hot-plug: the player runs without it (no hot-plug)
// where it is missing. The joystick code calls udev only through this table.

struct udev;
struct udev_enumerate;
struct udev_list_entry;
struct udev_device;
struct udev_monitor;

// Name, result and parameters of every function, in lookup order.
#define LIBUDEV_FUNCTIONS(X)                                                                                           \
    X(udev_new, struct udev*, (void))                                                                                  \
    X(udev_unref, struct udev*, (struct udev*))                                                                        \
    X(udev_enumerate_new, struct udev_enumerate*, (struct udev*))                                                      \
    X(udev_enumerate_add_match_subsystem, int, (struct udev_enumerate*, const char*))                                  \
    X(udev_enumerate_add_match_property, int, (struct udev_enumerate*, const char*, const char*))                      \
    X(udev_enumerate_scan_devices, int, (struct udev_enumerate*))                                                      \
    X(udev_enumerate_get_list_entry, struct udev_list_entry*, (struct udev_enumerate*))                                \
    X(udev_enumerate_unref, struct udev_enumerate*, (struct udev_enumerate*))                                          \
    X(udev_list_entry_get_name, const char*, (struct udev_list_entry*))                                                \
    X(udev_list_entry_get_next, struct udev_list_entry*, (struct udev_list_entry*))                                    \
    X(udev_device_new_from_syspath, struct udev_device*, (struct udev*, const char*))                                  \
    X(udev_device_get_devnode, const char*, (struct udev_device*))                                                     \
    X(udev_device_get_devpath, const char*, (struct udev_device*))                                                     \
    X(udev_device_get_sysname, const char*, (struct udev_device*))                                                     \
    X(udev_device_get_sysnum, const char*, (struct udev_device*))                                                      \
    X(udev_device_get_syspath, const char*, (struct udev_device*))                                                     \
    X(udev_device_get_action, const char*, (struct udev_device*))                                                      \
    X(udev_device_get_property_value, const char*, (struct udev_device*, const char*))                                 \
    X(udev_device_get_sysattr_value, const char*, (struct udev_device*, const char*))                                  \
    X(udev_device_get_parent, struct udev_device*, (struct udev_device*))                                              \
    X(udev_device_unref, struct udev_device*, (struct udev_device*))                                                   \
    X(udev_monitor_new_from_netlink, struct udev_monitor*, (struct udev*, const char*))                                \
    X(udev_monitor_filter_add_match_subsystem_devtype, int, (struct udev_monitor*, const char*, const char*))          \
    X(udev_monitor_get_fd, int, (struct udev_monitor*))                                                                \
    X(udev_monitor_receive_device, struct udev_device*, (struct udev_monitor*))                                        \
    X(udev_monitor_enable_receiving, int, (struct udev_monitor*))                                                      \
    X(udev_monitor_unref, struct udev_monitor*, (struct udev_monitor*))

struct LibUdevTable
{
    void* handle = nullptr;
#define LIBUDEV_DECLARE(name, result, parameters) result(*name) parameters = nullptr;
    LIBUDEV_FUNCTIONS(LIBUDEV_DECLARE)
#undef LIBUDEV_DECLARE
};

extern LibUdevTable g_LibUdev;

// Loads the library and fills the table, once; true when the table is usable. After a failure the
// next call tries again from the start.
bool LoadLibUdev();
bool IsLibUdevLoaded();

// How the loader reaches the dynamic linker; tests put doubles here (null restores dlopen & co).
struct LibUdevLinker
{
    void* (*open)(const char* file, int flags);
    void* (*lookup)(void* handle, const char* name);
    int (*close)(void* handle);
};
void SetLibUdevLinker(const LibUdevLinker* linker);
