/*
 * Loads the device service library from the program's folder at run time and fills a HidServApi
 * table with its entry points. LoadHidServ binds the twelve required names in a fixed order and
 * closes the library when any is absent; the optional reason function is bound afterwards and may
 * stay null. CheckHidServLibrary only opens the library and probes the same names to report what
 * is missing. StartHidServ loads the library, calls Init(0), and turns each failure into a
 * message.
 */
#include "core/device/HidServApi.h"

#include <dlfcn.h>

#include <cstdlib>

namespace brindle {

namespace {

template <typename Fn>
bool Bind(void* library, const char* name, Fn& slot) {
    // Each found symbol is cast to the slot's function-pointer type. When a name is missing, the
    // slot keeps its prior value (null by default) and false stops the && chain in the caller.
    void* symbol = dlsym(library, name);
    if (symbol == nullptr)
        return false;
    slot = reinterpret_cast<Fn>(symbol);
    return true;
}

} // namespace

std::optional<HidServApi> LoadHidServ(const std::string& programFolder) {
    const std::string path = programFolder + "/libHidServ.so";
    // RTLD_NOW resolves every undefined symbol at load time, so a library with unresolved
    // dependencies fails here rather than at a later call. RTLD_LOCAL keeps its symbols out of the
    // global lookup scope.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        return std::nullopt;
    HidServApi api;
    // The lookup order is part of the contract with the library: one name missing ends the bind.
    const bool bound = Bind(library, "Debug", api.Debug) && Bind(library, "Init", api.Init) &&
                       Bind(library, "End", api.End) &&
                       Bind(library, "RequestGetDeviceCount", api.RequestGetDeviceCount) &&
                       Bind(library, "DeleteRequestFromUnitId", api.DeleteRequestFromUnitId) &&
                       Bind(library, "DeleteRequestFromHandle", api.DeleteRequestFromHandle) &&
                       Bind(library, "RequestWrite", api.RequestWrite) &&
                       Bind(library, "RequestWriteOne", api.RequestWriteOne) &&
                       Bind(library, "RequestStatusWrite", api.RequestStatusWrite) &&
                       Bind(library, "RequestStatusGet", api.RequestStatusGet) &&
                       Bind(library, "RequestAsyncRead", api.RequestAsyncRead) &&
                       Bind(library, "RequestStatusSetFeature", api.RequestStatusSetFeature);
    if (!bound) {
        // The table is discarded with the handle, so no caller ever holds a partly bound table.
        dlclose(library);
        return std::nullopt;
    }
    // The result is ignored on purpose: without the optional name, AbsentReason stays null, and
    // StartHidServ tests it before calling.
    Bind(library, kHidServAbsentReasonName, api.AbsentReason);
    return api;
}

HidServLibraryCheck CheckHidServLibrary(const std::string& programFolder) {
    HidServLibraryCheck check;
    check.path = programFolder + "/libHidServ.so";
    void* library = dlopen(check.path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        // dlerror may return null; detail then stays empty while state keeps its default, Missing.
        const char* why = dlerror();
        check.detail = why != nullptr ? why : "";
        return check;
    }
    static constexpr const char* kNames[] = {"Debug",
                                             "Init",
                                             "End",
                                             "RequestGetDeviceCount",
                                             "DeleteRequestFromUnitId",
                                             "DeleteRequestFromHandle",
                                             "RequestWrite",
                                             "RequestWriteOne",
                                             "RequestStatusWrite",
                                             "RequestStatusGet",
                                             "RequestAsyncRead",
                                             "RequestStatusSetFeature"};
    // Complete is assumed first; the first absent name in list order sets Incomplete and becomes
    // the detail, and later names go unchecked.
    check.state = HidServLibraryCheck::State::Complete;
    for (const char* name : kNames) {
        if (dlsym(library, name) == nullptr) {
            check.state = HidServLibraryCheck::State::Incomplete;
            check.detail = name;
            break;
        }
    }
    // Stays loaded: the program binds the same library later, and unloading a library that
    // started no threads gains nothing.
    return check;
}

std::optional<HidServApi> StartHidServ(const std::string& programFolder, std::string* why) {
    std::optional<HidServApi> api = LoadHidServ(programFolder);
    if (!api) {
        if (why != nullptr)
            *why = "cannot load the device service library " + programFolder + "/libHidServ.so";
        return std::nullopt;
    }
    if (api->Init(0) <= 0) {
        if (why != nullptr) {
            // The reason is appended only when the function exists and returns a non-empty text.
            const char* reason = api->AbsentReason != nullptr ? api->AbsentReason() : nullptr;
            *why = "the device service did not start";
            if (reason != nullptr && reason[0] != '\0')
                *why += std::string(": ") + reason;
        }
        return std::nullopt;
    }
    return api;
}

} // namespace brindle
