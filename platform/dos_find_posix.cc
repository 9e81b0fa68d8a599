// DOS find-first / find-next over host directories.
