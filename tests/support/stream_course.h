#pragma once

#include "stream/phone_stream.h"

#include <QList>
#include <QStringList>

#include <string>

// The course of a stream's attempts as those who watch the connection read it: from the states
// its `changed` told, in order.
namespace test {

// The phases entered, in order, each once per stay.
inline QList<PhoneStream::Phase> phasesOf(const QList<PhoneStream::State>& states) {
    QList<PhoneStream::Phase> list;
    for (const auto& seen : states) {
        if (list.isEmpty() || list.last() != seen.phase) list.append(seen.phase);
    }
    return list;
}

// The tickets the attempts dialled with, in order: each attempt starts with none.
inline QList<PhoneStream::Ticket> ticketsOf(const QList<PhoneStream::State>& states) {
    QList<PhoneStream::Ticket> list;
    PhoneStream::Ticket before = PhoneStream::Ticket::none;
    for (const auto& seen : states) {
        if (seen.ticket != before && seen.ticket != PhoneStream::Ticket::none) list.append(seen.ticket);
        before = seen.ticket;
    }
    return list;
}

inline std::string phaseNamesOf(const QList<PhoneStream::State>& states) {
    QStringList names;
    for (const auto phase : phasesOf(states)) names.append(PhoneStream::name(phase));
    return names.join(u' ').toStdString();
}

}  // namespace test
