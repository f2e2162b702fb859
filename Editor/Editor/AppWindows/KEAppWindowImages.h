// The images of the application's own windows: the application's icon, the welcome window's destination
// icons ("new_android", "new_ios", "new_desktop", "open_examples", "open_docs", "open_group") and the
// preferences toolbar's ("Preferences-General", "-Graph", "-Viewer", "-Systems", "-Tests"). They are drawn
// in code, so they are sharp at any density and need no files. Main thread (they paint on QPixmaps).

#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

namespace KEAppWindowImages {

// A null pixmap for a name that is none of the above.
QPixmap imageNamed(const QString& name, int points);
// The application's icon at `points`.
QPixmap applicationIcon(int points);
QIcon applicationIconSet();

} // namespace KEAppWindowImages
