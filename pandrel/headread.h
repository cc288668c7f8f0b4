// Reading one raw frame's header into its exposure record.
#pragma once

#include "Pandrel.h"

int UVES_rfitshead(const std::string &path, UVES_head *head);
