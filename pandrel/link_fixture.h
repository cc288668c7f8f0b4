// The fixed blocks that end every SOF file, as a user reads them.
#pragma once

#include <string>

// Holds the text that ends an expected SOF file: after an exposure's own frame lines comes the
// block of its arm, then the reference block. Each line gives a file name, a tag and
// comma-separated group words and ends in a newline, so the blocks join by plain concatenation.
// The tests compare whole files, so spacing and line order count.
inline const std::string BLUE_BLOCK = "masterbias_blue.fits MASTER_BIAS_BLUE flat,wav1,wav2,std,sci\n"
                               "masterflat_blue.fits MASTER_FLAT_BLUE wav1,wav2,std,sci\n"
                               "orderguesstable_blue.fits ORDER_GUESS_TAB_BLUE ord\n"
                               "ordertable_blue.fits ORDER_TABLE_BLUE flat,wav1,wav2,std,sci\n"
                               "lineguesstable_blue.fits LINE_GUESS_TAB_BLUE wav1,wav2\n"
                               "weights_blue.fits WEIGHTS_BLUE wav2\n"
                               "linetable_blue.fits LINE_TABLE_BLUE std,sci\n";
// Every blue line has two counterparts here, redl before redu, which makes 14 lines against 7.
inline const std::string RED_BLOCK = "masterbias_redl.fits MASTER_BIAS_REDL flat,wav1,wav2,std,sci\n"
                              "masterbias_redu.fits MASTER_BIAS_REDU flat,wav1,wav2,std,sci\n"
                              "masterflat_redl.fits MASTER_FLAT_REDL wav1,wav2,std,sci\n"
                              "masterflat_redu.fits MASTER_FLAT_REDU wav1,wav2,std,sci\n"
                              "orderguesstable_redl.fits ORDER_GUESS_TAB_REDL ord\n"
                              "orderguesstable_redu.fits ORDER_GUESS_TAB_REDU ord\n"
                              "ordertable_redl.fits ORDER_TABLE_REDL flat,wav1,wav2,std,sci\n"
                              "ordertable_redu.fits ORDER_TABLE_REDU flat,wav1,wav2,std,sci\n"
                              "lineguesstable_redl.fits LINE_GUESS_TAB_REDL wav1,wav2\n"
                              "lineguesstable_redu.fits LINE_GUESS_TAB_REDU wav1,wav2\n"
                              "weights_redl.fits WEIGHTS_REDL wav2\n"
                              "weights_redu.fits WEIGHTS_REDU wav2\n"
                              "linetable_redl.fits LINE_TABLE_REDL std,sci\n"
                              "linetable_redu.fits LINE_TABLE_REDU std,sci\n";
// Comes last and is the same for both arms, so no file name or tag in it carries an arm.
inline const std::string REFERENCE_BLOCK = "thargood.fits LINE_REFER_TABLE pred,wav1,wav2\n"
                                    "atmoexan.fits EXTCOEFF_TABLE std\n"
                                    "flxstd.fits FLUX_STD_TABLE std\n";
