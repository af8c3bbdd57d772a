#include "dialogs/NameList.h"

#include "book/PhoneBook.h"
#include "widgets/ShownText.h"

#include <QListWidget>

void ListNames(QListWidget& list, const PhoneBook& book, Ticks ticks) {
    list.clear();
    const int count = book.Count();
    if (ticks == Ticks::Yes) {
        for (int slot = 1; slot <= count; ++slot) {
            // Flags and tick are set before the item joins the list, so the fill reports no change.
            auto* item = new QListWidgetItem(Shown(book.Names(slot)));
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
            list.addItem(item);
        }
    } else {
        // In one insertion: a full book is a thousand names.
        QStringList names;
        names.reserve(std::max(count, 0));
        for (int slot = 1; slot <= count; ++slot) {
            names << Shown(book.Names(slot));
        }
        list.addItems(names);
    }
    list.setCurrentIndex(QModelIndex());
}
