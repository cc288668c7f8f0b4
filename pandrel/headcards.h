// A header's records read once, in one pass through CFITSIO, and keyword
// reads answered from them as ffgky answers them: the same card, the same
// value, the same status. A fresh keyword search per card costs a pass
// through the whole header each time.
#pragma once

#include <fitsio.h>

#include <vector>

// One record as ffgrec returns it, and where its keyword name lies in it.
struct headcard {
    char card[FLEN_CARD];
    int name;
    int namelen;
    int same; // the next record (from 1) whose name falls in the same bucket; 0: none

    // Left unset: the pass sets every field, and the table of a header holds
    // hundreds of records.
    headcard() {}
};

// The records of the current HDU's header. CFITSIO searches from the record
// after the last one found and wraps round to the first, so a repeated
// keyword gives the card after the reads before it; next keeps that place.
struct headcards {
    fitsfile *fptr = nullptr;
    std::vector<headcard> cards; // records 1 to n
    std::vector<int> buckets;    // first record of each bucket of names, by a hash of the name
    int next = 0;                // 0: the pass failed, CFITSIO answers every read
};

// Reads every record of the current header of fptr and notes its current
// position. Changes no status: when the pass fails the reads go to CFITSIO
// itself, from the position the header had.
void hc_load(headcards &hc, fitsfile *fptr);

// For the tests that hold the table against CFITSIO's own search: when set,
// hc_load reads nothing and every read goes to ffgky itself.
extern bool hc_percard;

// ffgky(fptr, datatype, key, value, NULL, status) for TSTRING, TDOUBLE and
// TINT, value as ffgky fills it (a TSTRING buffer of FLEN_VALUE); other
// types go to ffgky. An int read whose conversion fails fails here, where
// ffgky itself may abort the process (see headcards.cpp).
int hc_read(headcards &hc, int datatype, const char *key, void *value, int *status);
