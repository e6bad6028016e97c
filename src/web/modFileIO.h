#pragma once

#include "web/LinksPage.h"

#include <QString>
#include <QVector>

class QWidget;
namespace dao {
class Recordset;
}

// Links in and out in bulk: the Link Harvest wizard and the HTML links
// page of a site.

// The harvest wizard's add step ran (the answer of ImportLinks).
extern bool gbLinksImported;

// Shows the Link Harvest wizard over owner; true when it added links.
bool ImportLinks(QWidget *owner = nullptr);

// Writes the site's Active links as an HTML links page. True when the
// export went past its two dialogs, false when the user cancelled one of
// them or an error ended it.
bool ExportLinks(const QString &site);

// The Save dialog of the export: the chosen path, empty when cancelled.
// An existing file of that name is left in place until the new page
// replaces it.
QString ExportLink();

// The category list of the page for the rows of an open link view.
QString BuildTOC(dao::Recordset &rs);

// The rows of an open link view, from its first row, as the page uses
// them.
QVector<linkspage::Row> ReadExportRows(dao::Recordset &rs);
