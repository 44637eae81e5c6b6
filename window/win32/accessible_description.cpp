/*
 * Attaches a description to one control through the annotation service, which is reached by way of
 * ole32 at run time. Set calls Load first; Load does its work once, and later calls only report
 * whether that left a service. The destructor undoes the steps in reverse: annotation, service,
 * COM, ole32. COM is started per thread, so the object must be destroyed on the thread that made
 * the first Set call.
 */
#include "window/win32/accessible_description.h"

#include "net/win32/system_function.h"

namespace subnetchat::win32 {

namespace {

// As oleacc.h declares them; defined here, so that no import library is needed.
constexpr GUID AccPropServicesClass{0xb5f8350b, 0x0548, 0x48b1, {0xa6, 0xee, 0x88, 0xbd, 0x00, 0xb4, 0xa5, 0xe7}};
constexpr GUID AccPropServicesInterface{0x6e26e776, 0x04f0, 0x495d, {0x80, 0xe4, 0x33, 0x30, 0x35, 0x2e, 0x31, 0x69}};
constexpr GUID DescriptionProperty{0x4d48dfe4, 0xbd3f, 0x491f, {0xa6, 0x48, 0x49, 0x2d, 0x6f, 0x20, 0xc5, 0x88}};

} // namespace

AccessibleDescription::AccessibleDescription(HWND control)
    : control_(control)
{
}

AccessibleDescription::~AccessibleDescription()
{
    if (services_) {
        if (set_ && IsWindow(control_)) {
            MSAAPROPID property = DescriptionProperty;
            services_->ClearHwndProps(control_, DWORD(OBJID_CLIENT), CHILDID_SELF, &property, 1);
        }
        services_->Release();
    }
    // Before FreeLibrary, since uninitialize_ points into ole32.
    if (comStarted_ && uninitialize_)
        uninitialize_();
    if (com_)
        FreeLibrary(com_);
}

bool AccessibleDescription::Load()
{
    if (looked_)
        return services_;
    // Marked before the attempt, so a failure is not tried again: services_ stays null and later
    // calls return false.
    looked_ = true;
    com_ = LoadLibraryExW(L"ole32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    const auto initialize = SystemFunction<Initialize>(com_, "CoInitializeEx");
    const auto create = SystemFunction<CreateInstance>(com_, "CoCreateInstance");
    uninitialize_ = SystemFunction<Uninitialize>(com_, "CoUninitialize");
    if (!initialize || !create || !uninitialize_)
        return false;
    // The window's thread is a single-threaded apartment; one already set up stays as it is.
    const HRESULT started = initialize(nullptr, COINIT_APARTMENTTHREADED);
    // S_FALSE, for COM already started on this thread, counts as success and needs its own
    // CoUninitialize too. RPC_E_CHANGED_MODE does not, though COM can be used.
    comStarted_ = SUCCEEDED(started);
    if (FAILED(started) && started != RPC_E_CHANGED_MODE)
        return false;
    void* services = nullptr;
    if (FAILED(create(AccPropServicesClass, nullptr, CLSCTX_INPROC_SERVER, AccPropServicesInterface, &services)))
        return false;
    services_ = static_cast<IAccPropServices*>(services);
    return true;
}

bool AccessibleDescription::Set(const std::wstring& text)
{
    if (!Load())
        return false;
    const HRESULT result = services_->SetHwndPropStr(control_, DWORD(OBJID_CLIENT), CHILDID_SELF, DescriptionProperty,
                                                     text.c_str());
    // Stays true once a call has succeeded: a later failure does not show that the earlier text
    // has gone.
    set_ = set_ || SUCCEEDED(result);
    return SUCCEEDED(result);
}

} // namespace subnetchat::win32
