#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The shell's sections, numbered as the sidebar, the history and the key bindings use them.
namespace ShellTab {

inline constexpr int devices = 0;
inline constexpr int store = 1;
inline constexpr int support = 2;
inline constexpr int account = 3;
inline constexpr int wallet = 4;
inline constexpr int learn = 5;
inline constexpr int proxies = 6;
inline constexpr int count = 7;

// "Devices", "Store", "Support", "Account", "Wallet", "Learn", "Proxies".
const QStringList& names();
// The first section whose lower-cased name equals `slug` as given: "store" is 1, "Store" none.
std::optional<int> ofSlug(const QString& slug);

}  // namespace ShellTab
