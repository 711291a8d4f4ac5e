#pragma once
// What a bindable handler takes (nothing, an integer or a text) and an
// argument as a value. Content bindings, scripted presses and the state dump
// all speak of arguments this way.
#include <cstdint>
#include <string>
#include <variant>

namespace engine {

enum class HandlerArg : std::uint8_t { None, Int, Text };

// "no argument", "an integer", "a text": for messages.
inline const char* handlerArgName(HandlerArg kind) {
    switch (kind) {
        case HandlerArg::None: return "no argument";
        case HandlerArg::Int: return "an integer";
        case HandlerArg::Text: return "a text";
    }
    return "an argument";
}

// An argument given: a list button's number, a pop-up's key.
using HandlerArgValue = std::variant<int, std::string>;

inline HandlerArg kindOf(const HandlerArgValue& v) {
    return std::holds_alternative<int>(v) ? HandlerArg::Int : HandlerArg::Text;
}

}  // namespace engine
