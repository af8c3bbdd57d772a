// Dialog sources are added beside this file.
