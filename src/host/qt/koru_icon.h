#pragma once
// The program's icon: the machine's two towers in front view.

#include <QIcon>

namespace koru {

QIcon koru_icon();

}  // namespace koru
