#pragma once

namespace sonorite {

// The result of a dialog's "キャンセル" button; its confirming button gives QDialog::Accepted (1).
inline constexpr int DialogResultNo = 7;

} // namespace sonorite
