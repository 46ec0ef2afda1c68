#pragma once

#include <QString>

#include <functional>

class BucketBrowser;
class QWidget;
struct S3Object;

// Asking where a download goes. A panel shows a save dialog on parent proposing name and calls
// chosen with the path the user confirmed; it never calls it when the user cancels. Tests put
// in their own.
using SavePanel = std::function<void(QWidget* parent, const QString& name,
                                     std::function<void(const QString& path)> chosen)>;

namespace SaveFlow {

// A window-modal file dialog on parent's window, starting in the Downloads folder. Returns at
// once; the window keeps repainting while it is open.
[[nodiscard]] SavePanel fileDialog();

// Proposes the object's local file name and downloads it where the user says.
void save(const S3Object& object, BucketBrowser& browser, QWidget* parent, const SavePanel& panel);

} // namespace SaveFlow
