# Checks the .exe as a Windows user gets it: it imports only DLLs that every Windows 10 and 11
# has (no C++ runtime, libgcc or winpthread DLLs to carry beside it), and it carries its icon,
# version, publisher and manifest, which a link can drop without a word. It is hardened as the
# packagers of Windows programs expect: marked for ASLR with 64-bit addresses and for DEP, and,
# as the link map shows, with the stack protector's canary checks and buffer functions checked
# by size, both linked in from libssp.
#
#   cmake -DEXE=orvanel.exe -DMAP=orvanel.map -DOBJDUMP=... -DWINDRES=... -DVERSION=1.0.0
#       "-DPUBLISHER=Orvanel developers" "-DCOPYRIGHT=Copyright (c) 2026 Orvanel developers"
#       -P check_windows_exe.cmake
cmake_minimum_required(VERSION 3.25)

set(system_dlls advapi32 comctl32 comdlg32 dwmapi gdi32 imm32 kernel32 msvcrt ntdll ole32 oleaut32
    shell32 shlwapi user32 uxtheme version winmm)

execute_process(COMMAND ${OBJDUMP} -p ${EXE} OUTPUT_VARIABLE headers COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${headers}")
if(NOT imports)
    message(FATAL_ERROR "${EXE}: no imports found; is it a Windows program?")
endif()
foreach(line IN LISTS imports)
    string(REGEX REPLACE "DLL Name: ([^.]+)\\.[dD][lL][lL].*" "\\1" dll "${line}")
    string(TOLOWER "${dll}" dll)
    message(STATUS "imports ${dll}.dll")
    if(NOT dll IN_LIST system_dlls)
        message(SEND_ERROR "${EXE} imports ${dll}.dll, which Windows does not bring")
    endif()
endforeach()

foreach(flag HIGH_ENTROPY_VA DYNAMIC_BASE NX_COMPAT)
    if(NOT headers MATCHES "DllCharacteristics[^\n]*\n([ \t]+[A-Z_]+\n)*[ \t]+${flag}\n")
        message(SEND_ERROR "${EXE} is not marked ${flag}")
    endif()
endforeach()
# ASLR needs the relocations that a strip may take away.
if(NOT headers MATCHES "[0-9a-f]+ ([0-9a-f]+) Base Relocation Directory"
        OR CMAKE_MATCH_1 MATCHES "^0+$")
    message(SEND_ERROR "${EXE} has no .reloc section, so Windows cannot move it")
endif()

file(READ ${MAP} map)
foreach(expected "__stack_chk_fail" "__memcpy_chk")
    if(NOT map MATCHES "libssp\\.a\\([^)]+\\)\n[^\n]*\\.cpp\\.obj\\) \\(${expected}\\)")
        message(SEND_ERROR "${EXE}'s own code does not call libssp's ${expected}")
    endif()
endforeach()

# The publisher's and the copyright's text, matched as they are.
foreach(name PUBLISHER COPYRIGHT)
    string(REGEX REPLACE "([][.*+?^$()|\\])" "\\\\\\1" ${name}_PATTERN "${${name}}")
endforeach()

execute_process(COMMAND ${WINDRES} -i ${EXE} -O rc OUTPUT_VARIABLE resources
    COMMAND_ERROR_IS_FATAL ANY)
foreach(expected
        "1 14 /\\* RT_GROUP_ICON \\*/\nBEGIN\n[^\n]*Has 10 elements"  # the icon
        "VALUE \"ProductName\", \"Orvanel\""
        "VALUE \"ProductVersion\", \"${VERSION}\""
        "VALUE \"CompanyName\", \"${PUBLISHER_PATTERN}\""
        "VALUE \"LegalCopyright\", \"${COPYRIGHT_PATTERN}\""
        "1 24 /\\* RT_MANIFEST \\*/"
        "PerMonitorV2"
        # Long paths, and Windows 10 and 11 as the systems it is made for.
        "longPathAware"
        "8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a")
    if(NOT resources MATCHES "${expected}")
        message(SEND_ERROR "${EXE} lacks the resource matching: ${expected}")
    endif()
endforeach()
# The 32-bit images, by their side in octal as windres writes it (256 is 0): 16, 20, 24, 32, 40,
# 48, 64 and 256 pixels, for title bars and Alt+Tab at every scale and for Explorer.
foreach(side 020 024 030 040 050 060 100 000)
    if(NOT resources MATCHES "\"\\\\${side}\\\\${side}\\\\000\\\\000\", 1, 32,")
        message(SEND_ERROR "${EXE}'s icon lacks the 32-bit image of side \\${side} (octal)")
    endif()
endforeach()
