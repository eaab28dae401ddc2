#pragma once

/** Where the split indicator bar under the on-screen keyboard (range 0..10)
    sits for each split note 28..100: the boundary between the split key and
    the key below it, measured on the drawn keyboard. 10 = no split. */
inline double keySplitIndicatorPosition (int splitNote)
{
    static constexpr double positions[] = {
        0.0,     0.226067, 0.344014, 0.49575, 0.618849, 0.761679, 0.881702, 1.03687, 1.16588, 1.29146, // 28..37
        1.44927, 1.5607,   1.72107,  1.85791, 1.98108,  2.13306,  2.24781,  2.39328, 2.51741, 2.66811, // 38..47
        2.77823, 2.92434,  3.07819,  3.17696, 3.34855,  3.49358,  3.6152,   3.76598, 3.88229, 4.03175, // 48..57
        4.15061, 4.29416,  4.43611,  4.56959, 4.72333,  4.82258,  4.98622,  5.13233, 5.25203, 5.39941, // 58..67
        5.52702, 5.67433,  5.77286,  5.93546, 6.0586,   6.18993,  6.35041,  6.45825, 6.61446, 6.75989, // 68..77
        6.87017, 7.03433,  7.13721,  7.29251, 7.40622,  7.55704,  7.69052,  7.82312, 7.97222, 8.09301, // 78..87
        8.25093, 8.38526,  8.50975,  8.65702, 8.77181,  8.92546,  9.03414,  9.19958, 9.31896, 9.45185, // 88..97
        9.61129, 9.73052,  9.87878                                                                     // 98..100
    };
    constexpr int firstNote = 28;
    constexpr int lastNote = firstNote + (int) (sizeof (positions) / sizeof (positions[0])) - 1;
    static_assert (lastNote == 100, "one position per key of the 73-key keyboard");

    return splitNote >= firstNote && splitNote <= lastNote ? positions[splitNote - firstNote] : 10.0;
}
