#include "files/transfer_sheets.h"

#include <optional>

namespace {

std::optional<bool> devicesAnswer;

}  // namespace

QCoro::Task<bool> showTransferSheet(QWidget*, QString) { co_return false; }

QCoro::Task<bool> showTransferDevicesSheet(QWidget*, QStringList, QString) { co_return devicesAnswer.value_or(false); }

void answerTransferDevicesForTests(std::optional<bool> answer) { devicesAnswer = answer; }
