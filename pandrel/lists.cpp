#include "lists.h"

int UVES_list(const UVES_head *, int, const UVES_scihead *, int) { return 1; }
int UVES_Macmap(const UVES_head *, int, const UVES_scihead *, int) { return 1; }
