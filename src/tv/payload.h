// tv/payload.h: what a command carries, said once beside its number.
//
// A command or broadcast that carries something carries one kind of thing: an object in
// InfoPtr (a bank window, a copy target, a control) or a number in InfoWord. The header that
// numbers the command says which, once, by giving TPayloadOf its type:
//
//   constexpr std::uint16_t cmSaveBank = 102;
//   template <> struct TPayloadOf<cmSaveBank> { using Type = TBankWindow; };
//
// (Type std::uint16_t: the number in InfoWord.) The sender builds the event with
// MakeMessageEvent<cmSaveBank> or sends it with Message<cmSaveBank> (view.h), the receiver
// reads it with PayloadOf<cmSaveBank> (event.h): each end names the command, and the
// compiler checks that both mean the same type, so no caller casts InfoPtr.
#pragma once

#include <cstdint>

template <std::uint16_t Command>
struct TPayloadOf;   // no definition: a command that carries nothing has no payload to read

template <std::uint16_t Command>
using TPayload = typename TPayloadOf<Command>::Type;
