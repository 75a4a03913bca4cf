#include "shell/shell_tab.h"

namespace ShellTab {

const QStringList& names() {
    static const QStringList all = {QStringLiteral("Devices"), QStringLiteral("Store"),  QStringLiteral("Support"),
                                    QStringLiteral("Account"), QStringLiteral("Wallet"), QStringLiteral("Learn"),
                                    QStringLiteral("Proxies")};
    return all;
}

std::optional<int> ofSlug(const QString& slug) {
    const auto& all = names();
    for (int i = 0; i < all.size(); ++i)
        if (all[i].toLower() == slug) return i;
    return std::nullopt;
}

}  // namespace ShellTab
