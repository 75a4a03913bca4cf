#include "files/share_invite_sheet.h"

QCoro::Task<> showShareInviteSheet(QWidget*, QString) { co_return; }
