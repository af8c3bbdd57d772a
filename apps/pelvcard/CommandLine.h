#pragma once

#include <QStringList>

// pelvcard --export BOOK OUT.vcf [--v21] [--force]
// pelvcard --import IN.vcf [--into BOOK] OUT [--force]
// pelvcard --sync BOOK --server URL --user NAME [--addressbook NAME] [--dry-run] [--allow-deletes]
//          [--password-stdin] [--accept-certificate FINGERPRINT]
// Prints the report and returns the exit status: 0 done, 1 failed or nothing to write, 2 wrong
// arguments, 3 written with some cards that have a number left out; a sync also 4 stopped for
// safety, 5 done with deleted cards' entries left, 6 the book in use.
int RunCommandLine(const QStringList& arguments);
