#pragma once
// The rules a record must meet before any engine stores it. One place, so every engine
// refuses the same records with the same words.

#include "records/Result.h"
#include "records/Types.h"

namespace tarvolin::records {

Result<void> Check(const Examinee& examinee);
Result<void> Check(const Examination& examination);

}  // namespace tarvolin::records
