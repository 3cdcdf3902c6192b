#pragma once
// An examination as bytes, exactly: every text (U+0000 included), number, flag and frame
// byte comes back as it went in. For the outbox, which keeps whole records until a server
// takes them.

#include <QByteArray>

#include <optional>

#include "records/Types.h"

namespace tarvolin::records {

QByteArray EncodeExamination(const Examination& examination);
// None for bytes that EncodeExamination did not make (or a later format).
std::optional<Examination> DecodeExamination(const QByteArray& bytes);

}  // namespace tarvolin::records
