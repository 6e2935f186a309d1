#!/usr/bin/env python3
"""The two fixed name tables, kept here apart from the converter's own copies, so
that the differential tests compare the converter's output with a table it did not
supply.

IMAGE_NAMES: the 995 picture names in record order (a leading lower-case "a" or "x"
is a marker, not part of the file name). SCENARIO_NAMES: the 77 scenario files in
conversion order.

    name_tables.py --check     checks both tables' families, counts and markers,
                               and prints their digests
    name_tables.py images|scenarios   prints a table, one name a line

digest(): FNV-1a (64 bits) over every name followed by a line feed; the unit tests
hold the same numbers for the converter's tables.
"""

import sys

IMAGE_NAMES = [
    # 0: ULVLOGO
    "ULVLOGO",
    # 1-120: BG
    "BG001", "BG001N", "BG001Y", "BG002", "BG003", "BG003N", "BG004", "BG004N", "BG004Y",
    "BG005", "BG006", "BG006N", "BG007", "BG007N", "BG007Y", "BG008", "BG009", "BG009N",
    "BG010", "BG010N", "BG010Y", "BG011", "BG012", "BG012N", "BG013", "BG013N", "BG013Y",
    "BG014", "BG015", "BG015N", "BG016", "BG016N", "BG016Y", "BG017", "BG018", "BG018N",
    "BG019", "BG019N", "BG019Y", "BG020", "BG021", "BG021N", "BG022", "BG022N", "BG022Y",
    "BG023", "BG024", "BG024N", "BG025", "BG025N", "BG025Y", "BG026", "BG027", "BG027N",
    "BG028", "BG028N", "BG028Y", "BG029", "BG030", "BG030N", "BG031", "BG031N", "BG031Y",
    "BG032", "BG033", "BG033N", "BG034", "BG034N", "BG034Y", "BG035", "BG036", "BG036N",
    "BG037", "BG037N", "BG037Y", "BG038", "BG039", "BG039N", "BG040", "BG040N", "BG040Y",
    "BG041", "BG042", "BG042N", "BG043", "BG043N", "BG043Y", "BG044", "BG045", "BG045N",
    "BG046", "BG046N", "BG046Y", "BG047", "BG048", "BG048N", "BG049", "BG049N", "BG049Y",
    "BG050", "BG051", "BG052", "BG052N", "BG052Y", "BG053", "BG054", "BG055", "BG055N",
    "BG055Y", "BG056", "BG057", "BG058", "BG058N", "BG058Y", "BG059", "BG060", "BG061",
    "BG061N", "BG061Y", "BG062",
    # 121-122: CGHH
    "CGHH02N", "CGHH03N",
    # 123-161: CGHI
    "CGHI01", "CGHI02A", "CGHI02B", "CGHI02C", "CGHI03", "CGHI03N", "CGHI03S", "CGHI04",
    "CGHI05", "CGHI06", "CGHI07", "CGHI08N", "CGHI08S", "CGHI09", "CGHI10", "CGHI10A",
    "CGHI10B", "CGHI10C", "CGHI11", "CGHI11S", "CGHI12", "CGHI12A", "CGHI12B", "CGHI12C",
    "CGHI13", "CGHI14", "CGHI15", "CGHI16", "CGHI17", "CGHI18", "CGHI19", "CGHI20", "CGHI21",
    "CGHI21N", "CGHI21S", "CGHI22", "CGHI23A", "CGHI23B", "CGHI24",
    # 162-205: CGHR
    "CGHR01A", "CGHR01B", "CGHR01C", "CGHR02", "CGHR03", "CGHR04", "CGHR04N", "CGHR05",
    "CGHR06", "CGHR07A", "CGHR07B", "CGHR07C", "CGHR08", "CGHR09", "CGHR10", "CGHR11", "CGHR12",
    "CGHR12A", "CGHR12B", "CGHR12C", "CGHR13", "CGHR14", "CGHR14N", "CGHR14S", "CGHR15",
    "CGHR15S", "CGHR16", "CGHR17", "CGHR18", "CGHR19N", "CGHR19S", "CGHR20", "CGHR20S",
    "CGHR21", "CGHR22", "CGHR23", "CGHR24", "CGHR25", "CGHR25N", "CGHR26", "CGHR27", "CGHR28",
    "CGHR29", "CGHR30",
    # 206-242: CGKA
    "CGKA01", "CGKA02", "CGKA03", "CGKA04A", "CGKA04B", "CGKA04C", "CGKA05N", "CGKA05S",
    "CGKA06", "CGKA07", "CGKA08", "CGKA09", "CGKA10", "CGKA11N", "CGKA12", "CGKA13", "CGKA13S",
    "CGKA14", "CGKA15", "CGKA15N", "CGKA16", "CGKA17", "CGKA18A", "CGKA18B", "CGKA19", "CGKA20",
    "CGKA20S", "CGKA21A", "CGKA21B", "CGKA21C", "CGKA22", "CGKA23", "CGKA24", "CGKA25",
    "CGKA26", "CGKA26A", "CGKA26B",
    # 243-300: CGKN
    "CGKN01", "CGKN02", "CGKN03", "CGKN04N", "CGKN05N", "CGKN05S", "CGKN06", "CGKN07", "CGKN08",
    "CGKN09A", "CGKN09B", "CGKN09C", "CGKN10A", "CGKN10B", "CGKN10C", "CGKN11", "CGKN12",
    "CGKN13A", "CGKN13B", "CGKN13C", "CGKN14", "CGKN15", "CGKN15A", "CGKN15B", "CGKN15C",
    "CGKN16", "CGKN17S", "CGKN18A", "CGKN18B", "CGKN18C", "CGKN19", "CGKN20", "CGKN21",
    "CGKN22", "CGKN23", "CGKN24", "CGKN25", "CGKN26", "CGKN26N", "CGKN26S", "CGKN27N",
    "CGKN27S", "CGKN28", "CGKN29", "CGKN30", "CGKN30S", "CGKN31", "CGKN31N", "CGKN32A",
    "CGKN32B", "CGKN32C", "CGKN33", "CGKN34", "CGKN35", "CGKN35S", "CGKN36", "CGKN37", "CGKN38",
    # 301-308: CGKS
    "CGKS01", "CGKS02", "CGKS03", "CGKS03N", "CGKS03S", "CGKS04", "CGKS05", "CGKS06",
    # 309-338: CGMC
    "CGMC01", "CGMC01N", "CGMC01S", "CGMC02N", "CGMC02S", "CGMC03", "CGMC04", "CGMC05S",
    "CGMC06", "CGMC07", "CGMC08", "CGMC09", "CGMC10A", "CGMC10B", "CGMC11N", "CGMC11S",
    "CGMC12", "CGMC13", "CGMC14", "CGMC15", "CGMC16", "CGMC17", "CGMC18S", "CGMC19S", "CGMC20",
    "CGMC21", "CGMC22", "CGMC23", "CGMC24S", "CGMC25",
    # 339-395: CGMG
    "CGMG01", "CGMG02A", "CGMG02B", "CGMG02C", "CGMG03", "CGMG04", "CGMG04S", "CGMG05",
    "CGMG05A", "CGMG05B", "CGMG06", "CGMG07A", "CGMG07B", "CGMG07C", "CGMG08", "CGMG08S",
    "CGMG09A", "CGMG09B", "CGMG09C", "CGMG10", "CGMG11N", "CGMG12", "CGMG13", "CGMG14",
    "CGMG14A", "CGMG14B", "CGMG14C", "CGMG15", "CGMG16", "CGMG17", "CGMG18", "CGMG18N",
    "CGMG18S", "CGMG19", "CGMG20", "CGMG21", "CGMG22", "CGMG23", "CGMG24", "CGMG25", "CGMG26",
    "CGMG27", "CGMG28", "CGMG29", "CGMG30", "CGMG31", "CGMG31A", "CGMG31B", "CGMG32", "CGMG33",
    "CGMG34A", "CGMG34B", "CGMG35A", "CGMG35B", "CGMG36", "CGMG37", "CGMG38",
    # 396-424: CGMODE
    "CGMODE01", "CGMODE02", "CGMODE03", "CGMODE04", "CGMODE05", "CGMODE06", "CGMODE07",
    "CGMODE08", "CGMODE09", "CGMODE10", "CGMODE11", "CGMODE12", "CGMODE13", "CGMODE14",
    "CGMODE15", "CGMODE16", "CGMODE17", "CGMODE18", "CGMODE19", "CGMODE20", "CGMODE21",
    "CGMODE22", "CGMODE23", "CGMODE24", "CGMODE25", "CGMODE26", "CGMODE27", "CGMODE28",
    "CGMODE29",
    # 425-521: CGMZ
    "CGMZ01A", "CGMZ01B", "CGMZ01C", "CGMZ02", "CGMZ03", "CGMZ04", "CGMZ05", "CGMZ06", "CGMZ07",
    "CGMZ07N", "CGMZ08", "CGMZ08N", "CGMZ08S", "CGMZ09", "CGMZ10", "CGMZ11", "CGMZ11A",
    "CGMZ11B", "CGMZ11C", "CGMZ12", "CGMZ13", "CGMZ14", "CGMZ15", "CGMZ16", "CGMZ17", "CGMZ17N",
    "CGMZ18N", "CGMZ19", "CGMZ20", "CGMZ21N", "CGMZ22", "CGMZ23", "CGMZ23A", "CGMZ23B",
    "CGMZ24", "CGMZ25", "CGMZ26", "CGMZ27", "CGMZ28A", "CGMZ28B", "CGMZ28C", "CGMZ29", "CGMZ30",
    "CGMZ31", "CGMZ31A", "CGMZ31B", "CGMZ32", "CGMZ33", "CGMZ34", "CGMZ34A", "CGMZ34B",
    "CGMZ34C", "CGMZ35", "CGMZ36", "CGMZ37N", "CGMZ38", "CGMZ39", "CGMZ40", "CGMZ41", "CGMZ42",
    "CGMZ43", "CGMZ44A", "CGMZ44B", "CGMZ44C", "CGMZ45", "CGMZ46", "CGMZ47", "CGMZ48", "CGMZ49",
    "CGMZ49A", "CGMZ49B", "CGMZ50", "CGMZ50A", "CGMZ50B", "CGMZ51", "CGMZ52", "CGMZ53",
    "CGMZ53A", "CGMZ53B", "CGMZ54", "CGMZ55", "CGMZ56", "CGMZ57", "CGMZ57N", "CGMZ58", "CGMZ59",
    "CGMZ60", "CGMZ61", "CGMZ62", "CGMZ63", "CGMZ64", "CGMZ65", "CGMZ66", "CGMZ66S", "CGMZ67",
    "CGMZ68", "CGMZ69",
    # 522-525: CGPO
    "CGPO01", "CGPO02", "CGPO03", "CGPO04",
    # 526-609: CGUR
    "CGUR01", "CGUR02A", "CGUR02B", "CGUR02C", "CGUR03", "CGUR04", "CGUR04A", "CGUR04B",
    "CGUR05", "CGUR06", "CGUR07N", "CGUR07S", "CGUR08", "CGUR09", "CGUR10", "CGUR10S",
    "CGUR11N", "CGUR11S", "CGUR12N", "CGUR13", "CGUR14", "CGUR14N", "CGUR15", "CGUR16",
    "CGUR17", "CGUR18", "CGUR19", "CGUR20", "CGUR20S", "CGUR21", "CGUR22", "CGUR23", "CGUR24",
    "CGUR24A", "CGUR24B", "CGUR25", "CGUR26", "CGUR27", "CGUR27N", "CGUR27S", "CGUR28",
    "CGUR28A", "CGUR28B", "CGUR28C", "CGUR29", "CGUR30", "CGUR31S", "CGUR32N", "CGUR32S",
    "CGUR33", "CGUR34", "CGUR35", "CGUR36", "CGUR37", "CGUR38A", "CGUR38B", "CGUR38C", "CGUR39",
    "CGUR40", "CGUR41", "CGUR41A", "CGUR41B", "CGUR41C", "CGUR42", "CGUR43", "CGUR44", "CGUR45",
    "CGUR45S", "CGUR46", "CGUR47", "CGUR48", "CGUR49", "CGUR50", "CGUR51", "CGUR52", "CGUR53",
    "CGUR54", "CGUR55", "CGUR56", "CGUR57", "CGUR58", "CGUR58A", "CGUR58B", "CGUR58C",
    # 610-636: CGYK
    "CGYK01", "CGYK02", "CGYK03", "CGYK05", "CGYK06", "CGYK07", "CGYK08", "CGYK10", "CGYK11",
    "CGYK12", "CGYK13", "CGYK14", "CGYK16", "CGYK17", "CGYK18", "CGYK19", "CGYK20", "CGYK21",
    "CGYK23", "CGYK24", "CGYK25", "CGYK26", "CGYK28", "CGYK29", "CGYK30", "CGYK31", "CGYK31S",
    # 637-638: CONF_
    "CONF_01", "CONF_02",
    # 639-640: DAYS_
    "DAYS_7", "DAYS_8",
    # 641-670: DAY_
    "DAY_000", "DAY_717", "DAY_718", "DAY_719", "DAY_720", "DAY_721", "DAY_722", "DAY_723",
    "DAY_724", "DAY_725", "DAY_726", "DAY_727", "DAY_728", "DAY_729", "DAY_730", "DAY_731",
    "DAY_801", "DAY_802", "DAY_803", "DAY_804", "DAY_805", "DAY_806", "DAY_807", "DAY_808",
    "DAY_809", "DAY_810", "DAY_811", "DAY_812", "DAY_813", "DAY_814",
    # 671-761: D_
    "D_001", "D_002", "D_003", "D_004", "D_005", "D_006", "D_007", "D_008", "D_009", "D_010",
    "D_011", "D_012", "D_013", "D_014", "D_015", "D_016", "D_017", "D_018", "D_019", "D_020",
    "D_021", "D_022", "D_023", "D_024", "D_025", "D_026", "D_027", "D_028", "D_029", "D_030",
    "D_031", "D_032", "D_033", "D_034", "D_035", "D_036", "D_037", "D_038", "D_039", "D_040",
    "D_041", "D_042", "D_043", "D_044", "D_045", "D_046", "D_047", "D_048", "D_049", "D_050",
    "D_051", "D_052", "D_053", "D_054", "D_055", "D_056", "D_057", "D_058", "D_059", "D_060",
    "D_061", "D_062", "D_063", "D_064", "D_065", "D_066", "D_067", "D_068", "D_069", "D_070",
    "D_071", "D_072", "D_CLOUD", "D_EYE01", "D_EYE02", "D_FADE", "D_FLASH", "D_RAIN01",
    "D_RAIN02", "D_SNOW01", "D_SNOW02", "D_WALK01", "D_WALK02", "D_WALK03", "D_WALK04",
    "D_WALK05", "D_WALK06", "D_WALK07", "D_WALK08", "D_WALK09", "D_WALK0X",
    # 762-792: FGKA
    "FGKA01", "FGKA02", "FGKA03", "FGKA04", "FGKA05", "FGKA06", "FGKA07", "FGKA08", "FGKA09",
    "FGKA10A", "FGKA10B", "xFGKA11", "xFGKA12A", "xFGKA12B", "xFGKA13", "FGKA14", "FGKA15",
    "FGKA16A", "FGKA16B", "FGKA16C", "FGKA17", "FGKA18A", "FGKA18B", "FGKA19A", "FGKA19B",
    "xFGKA20", "FGKA21A", "FGKA21B", "aFGKA22A", "aFGKA22B", "aFGKA23",
    # 793-820: FGKN
    "FGKN01", "FGKN02A", "FGKN02B", "FGKN03", "FGKN04A", "FGKN04B", "FGKN05", "FGKN06A",
    "FGKN06B", "FGKN07", "FGKN08A", "FGKN08B", "FGKN09", "FGKN10A", "FGKN10B", "FGKN11",
    "FGKN12A", "FGKN12B", "FGKN12C", "FGKN13A", "FGKN13B", "FGKN14A", "FGKN14B", "FGKN14C",
    "xFGKN15", "aFGKN16", "aFGKN17A", "aFGKN17B",
    # 821-856: FGMG
    "FGMG01", "FGMG02", "FGMG03A", "FGMG03B", "FGMG04", "FGMG05", "FGMG06A", "FGMG06B",
    "FGMG07", "xFGMG08", "xFGMG09", "xFGMG10", "FGMG11", "FGMG12A", "FGMG12B", "FGMG13",
    "FGMG14A", "FGMG14B", "FGMG15", "FGMG16A", "FGMG16B", "FGMG17", "FGMG18A", "FGMG18B",
    "FGMG18C", "xFGMG19", "FGMG20A", "FGMG20B", "FGMG21A", "FGMG21B", "FGMG21C", "FGMG22A",
    "FGMG22B", "FGMG22C", "aFGMG23", "aFGMG24",
    # 857-862: FGMP
    "FGMP01", "FGMP02", "FGMP03", "FGMP04", "FGMP05", "FGMP06",
    # 863-918: FGMZ
    "FGMZ01A", "FGMZ01B", "FGMZ02A", "FGMZ02B", "FGMZ03A", "FGMZ03B", "FGMZ03C", "FGMZ04A",
    "FGMZ04B", "FGMZ05A", "FGMZ05B", "FGMZ06A", "FGMZ06B", "FGMZ06C", "FGMZ07A", "FGMZ07B",
    "FGMZ08A", "FGMZ08B", "FGMZ09A", "FGMZ09B", "FGMZ09C", "FGMZ10A", "FGMZ10B", "FGMZ11A",
    "FGMZ11B", "FGMZ12A", "FGMZ12B", "FGMZ12C", "FGMZ13A", "FGMZ13B", "FGMZ14A", "FGMZ14B",
    "FGMZ15A", "FGMZ15B", "FGMZ15C", "FGMZ16A", "FGMZ16B", "FGMZ17A", "FGMZ17B", "FGMZ18A",
    "FGMZ18B", "FGMZ18C", "xFGMZ19", "xFGMZ20", "xFGMZ21", "xFGMZ22", "FGMZ23A", "FGMZ23B",
    "FGMZ24A", "FGMZ24B", "aFGMZ25A", "aFGMZ25B", "aFGMZ25C", "aFGMZ25D", "aFGMZ25E",
    "aFGMZ25F",
    # 919: FGPO
    "FGPO01",
    # 920-921: FLY_
    "FLY_04", "FLY_05",
    # 922: GRDAT
    "GRDAT",
    # 923-926: KDAY_
    "KDAY_01", "KDAY_02", "KDAY_03", "KDAY_04",
    # 927: ZEMLOGO0
    "ZEMLOGO0",
    # 928: KURO
    "KURO",
    # 929-934: MSG_
    "MSG_01", "MSG_02", "MSG_03", "MSG_05", "MSG_08", "MSG_10",
    # 935-948: R1_
    "R1_00A", "R1_00B", "R1_01", "R1_02", "R1_03", "R1_04", "R1_05", "R1_06", "R1_07", "R1_08",
    "R1_09", "R1_10", "R1_11", "R1_12",
    # 949-975: R2_
    "R2_05", "R2_06", "R2_07", "R2_08", "R2_09", "R2_10", "R2_11", "R2_12", "R2_13", "R2_14",
    "R2_15", "R2_16", "R2_17", "R2_18", "R2_19", "R2_20", "R2_21", "R2_22", "R2_23", "R2_24",
    "R2_25", "R2_26", "R2_27", "R2_28", "R2_29", "R2_30", "R2_31",
    # 976-980: RMB_
    "RMB_1", "RMB_2", "RMB_3", "RMB_4", "RMB_5",
    # 981: SAYONARA
    "SAYONARA",
    # 982: SIRO
    "SIRO",
    # 983-994: TMENU
    "TMENU00", "TMENU01", "TMENU02", "TMENU03", "TMENU04", "TMENU05", "TMENU06", "TMENU07",
    "TMENU08", "TMENU09", "TMENU10", "TMENU12",
]

SCENARIO_NAMES = [
    "SEEN163", "SEEN170", "SEEN173", "SEEN180", "SEEN183", "SEEN190", "SEEN193",
    "SEEN200", "SEEN203", "SEEN210", "SEEN213", "SEEN217", "SEEN220", "SEEN223",
    "SEEN225", "SEEN230", "SEEN231", "SEEN232", "SEEN233", "SEEN234", "SEEN240",
    "SEEN241", "SEEN243", "SEEN250", "SEEN251", "SEEN260", "SEEN261", "SEEN263",
    "SEEN271", "SEEN275", "SEEN277", "SEEN281", "SEEN285", "SEEN287", "SEEN291",
    "SEEN293", "SEEN295", "SEEN297", "SEEN301", "SEEN304", "SEEN305", "SEEN307",
    "SEEN311", "SEEN315", "SEEN317", "SEEN400", "SEEN404", "SEEN410", "SEEN420",
    "SEEN430", "SEEN440", "SEEN444", "SEEN501", "SEEN502", "SEEN503", "SEEN504",
    "SEEN505", "SEEN506", "SEEN601", "SEEN602", "SEEN603", "SEEN604", "SEEN605",
    "SEEN606", "SEEN607", "SEEN608", "SEEN609", "SEEN610", "SEEN611", "SEEN612",
    "SEEN613", "SEEN614", "SEEN644", "SEEN700", "SEEN701", "SEEN702", "SEEN703",
]

# Rows that carry a marker letter, with their names.
MARKED_ROWS = {
    773: "xFGKA11", 774: "xFGKA12A", 775: "xFGKA12B", 776: "xFGKA13", 787: "xFGKA20",
    790: "aFGKA22A", 791: "aFGKA22B", 792: "aFGKA23", 817: "xFGKN15", 818: "aFGKN16",
    819: "aFGKN17A", 820: "aFGKN17B", 830: "xFGMG08", 831: "xFGMG09", 832: "xFGMG10",
    846: "xFGMG19", 855: "aFGMG23", 856: "aFGMG24", 905: "xFGMZ19", 906: "xFGMZ20",
    907: "xFGMZ21", 908: "xFGMZ22", 913: "aFGMZ25A", 914: "aFGMZ25B", 915: "aFGMZ25C",
    916: "aFGMZ25D", 917: "aFGMZ25E", 918: "aFGMZ25F",
}

# (first row, last row, prefix of every row, first name, last name)
FAMILIES = [
    (0, 0, "ULVLOGO", "ULVLOGO", "ULVLOGO"),
    (1, 120, "BG", "BG001", "BG062"),
    (121, 636, "CG", "CGHH02N", "CGYK31S"),
    (637, 638, "CONF_", "CONF_01", "CONF_02"),
    (639, 640, "DAYS_", "DAYS_7", "DAYS_8"),
    (641, 670, "DAY_", "DAY_000", "DAY_814"),
    (671, 761, "D_", "D_001", "D_WALK0X"),
    (762, 919, "FG", "FGKA01", "FGPO01"),
    (920, 921, "FLY_", "FLY_04", "FLY_05"),
    (922, 922, "GRDAT", "GRDAT", "GRDAT"),
    (923, 926, "KDAY_", "KDAY_01", "KDAY_04"),
    (927, 927, "ZEMLOGO0", "ZEMLOGO0", "ZEMLOGO0"),
    (928, 928, "KURO", "KURO", "KURO"),
    (929, 934, "MSG_", "MSG_01", "MSG_10"),
    (935, 975, "R", "R1_00A", "R2_31"),
    (976, 980, "RMB_", "RMB_1", "RMB_5"),
    (981, 981, "SAYONARA", "SAYONARA", "SAYONARA"),
    (982, 982, "SIRO", "SIRO", "SIRO"),
    (983, 994, "TMENU", "TMENU00", "TMENU12"),
]

# The event and foreground pictures: groups of consecutive rows by prefix.
GROUPS = [
    (121, [("CGHH", 2), ("CGHI", 39), ("CGHR", 44), ("CGKA", 37), ("CGKN", 58), ("CGKS", 8),
           ("CGMC", 30), ("CGMG", 57), ("CGMODE", 29), ("CGMZ", 97), ("CGPO", 4),
           ("CGUR", 84), ("CGYK", 27)]),
    (762, [("FGKA", 31), ("FGKN", 28), ("FGMG", 36), ("FGMP", 6), ("FGMZ", 56), ("FGPO", 1)]),
]


def strip_marker(name):
    return name[1:] if name[:1] in ("a", "x") else name


def digest(names):
    h = 0xCBF29CE484222325
    for b in "".join(n + "\n" for n in names).encode("ascii"):
        h = ((h ^ b) * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    return h


def check():
    """Returns a list of the ways the tables break their rules (empty when none)."""
    bad = []
    if len(IMAGE_NAMES) != 995:
        bad.append(f"{len(IMAGE_NAMES)} picture names, not 995")
    seen = set()
    for i, entry in enumerate(IMAGE_NAMES):
        name = strip_marker(entry)
        if not name or len(name) > 8 or any(c not in "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_"
                                            for c in name):
            bad.append(f"row {i}: {entry!r} is not 1-8 upper-case letters, digits, underscores")
        if name.upper() in seen:
            bad.append(f"row {i}: {entry!r} twice")
        seen.add(name.upper())
        if (entry != name) != (i in MARKED_ROWS) or (i in MARKED_ROWS and MARKED_ROWS[i] != entry):
            bad.append(f"row {i}: {entry!r} has the wrong marker")
    markers = [n[0] for n in MARKED_ROWS.values()]
    if markers.count("a") != 14 or markers.count("x") != 14:
        bad.append("not 14 rows marked a and 14 marked x")
    nxt = 0
    for first, last, prefix, first_name, last_name in FAMILIES:
        if first != nxt:
            bad.append(f"family {prefix} starts at {first}, not {nxt}")
        nxt = last + 1
        if strip_marker(IMAGE_NAMES[first]) != first_name or \
                strip_marker(IMAGE_NAMES[last]) != last_name:
            bad.append(f"family {prefix} does not run from {first_name} to {last_name}")
        for i in range(first, last + 1):
            if not strip_marker(IMAGE_NAMES[i]).startswith(prefix):
                bad.append(f"row {i}: {IMAGE_NAMES[i]} outside its family {prefix}")
    for row, groups in GROUPS:
        for prefix, count in groups:
            for _ in range(count):
                name = strip_marker(IMAGE_NAMES[row])
                if not name.startswith(prefix):
                    bad.append(f"row {row}: {name} outside its group {prefix}")
                row += 1
    if len(SCENARIO_NAMES) != 77 or len(set(SCENARIO_NAMES)) != 77:
        bad.append("not 77 distinct scenario names")
    return bad


def main(argv):
    if argv[1:] == ["--check"]:
        bad = check()
        for line in bad:
            print(line)
        print(f"images {len(IMAGE_NAMES)} 0x{digest(IMAGE_NAMES):016x}")
        print(f"scenarios {len(SCENARIO_NAMES)} 0x{digest(SCENARIO_NAMES):016x}")
        return 1 if bad else 0
    if argv[1:] == ["images"] or argv[1:] == ["scenarios"]:
        table = IMAGE_NAMES if argv[1] == "images" else SCENARIO_NAMES
        sys.stdout.write("".join(n + "\n" for n in table))
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
