// karvel-pro-import FILE: copies an existing shop file (karvel_pro.db) onto the database
// server that KARVEL_DATABASE names, so the tills can share it.
#include <QCoreApplication>
#include <cstdio>
#include <exception>
#include <string>

#include "database/database.h"
#include "database/transfer.h"

// Copies a shop file to the server named in the environment and reports the number of rows. Wrong
// arguments, --help and a location without a server end with status 2 before the database is
// selected; a failure in the import ends with 1.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 2 || std::string(argv[1]) == "--help") {
    std::fprintf(stderr,
                 "usage: karvel-pro-import FILE\n"
                 "Copies the shop in FILE (a karvel_pro.db) into the empty database on the server\n"
                 "that %s names (a libpq connection string, such as service=karvel).\n",
                 kDatabaseVariable);
    return 2;
  }
  const DatabaseLocation location = database_location_from_environment();
  if (location.server.empty()) {
    std::fprintf(stderr, "karvel-pro-import: %s is not set: it names the server to import into\n",
                 kDatabaseVariable);
    return 2;
  }
  try {
    use_database(location);
    // The path is used as typed, relative to the folder the command was started in, because this
    // program does not enter the shop's folder.
    const auto copied = import_file_to_server(argv[1]);
    std::printf(
        "Imported %lld rows from %s.\n%s is marked as moved: the program no longer opens it.\n",
        static_cast<long long>(copied), argv[1], argv[1]);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "karvel-pro-import: %s\n", e.what());
    return 1;
  }
}
