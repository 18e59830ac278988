// Calls on the page display component inside the viewer: a failing call
// raises ComponentError, which the page-command guard and the binding catch.
#pragma once

#include <string>
#include <vector>

#include "viewer/ports.hpp"

namespace folio::viewer::detail {

struct ComponentError {
    std::string description;
};

inline Variant Put(PageComponent& component, int dispid, const Variant& value) {
    DispatchResult r = component.Put(dispid, value);
    if (!r.ok) throw ComponentError{r.errorDescription};
    return r.value;
}

inline Variant Get(PageComponent& component, int dispid) {
    DispatchResult r = component.Get(dispid);
    if (!r.ok) throw ComponentError{r.errorDescription};
    return r.value;
}

inline Variant Call(PageComponent& component, int dispid, const std::vector<Variant>& arguments = {}) {
    DispatchResult r = component.Call(dispid, arguments);
    if (!r.ok) throw ComponentError{r.errorDescription};
    return r.value;
}

// Conversions of what the component hands back.
bool AsBool(const Variant& v);
int32_t AsInt(const Variant& v);
float AsFloat(const Variant& v);
std::string AsText(const Variant& v);

// Runs f and swallows a component error.
template <typename F>
void IgnoringErrors(F&& f) {
    try {
        f();
    } catch (const ComponentError&) {
    }
}

// "%s" in format replaced by value (the value may hold "%").
std::string FormatWith(const char* format, const std::string& value);
std::string FormatNumber(const char* format, int value);

}  // namespace folio::viewer::detail
