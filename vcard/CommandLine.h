#pragma once

#include <QStringList>

// pelvcard --export BOOK OUT.vcf [--v21] [--force]
// pelvcard --import IN.vcf [--into BOOK] OUT [--force]
// pelvcard --sync BOOK --server URL --user NAME [--addressbook NAME] [--dry-run] [--allow-deletes]
//          [--password-stdin]
// Prints the report and returns the exit status: 0 done, 1 failed, 2 wrong arguments; a sync also
// 3 stopped for safety, 4 done with deleted cards' entries left, 5 the book in use.
int RunCommandLine(const QStringList& arguments);
