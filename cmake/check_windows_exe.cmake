# Checks the .exe as a Windows user gets it: it imports only DLLs that every Windows 10 and 11
# has (no C++ runtime, libgcc or winpthread DLLs to carry beside it), and it carries its icon,
# version and manifest, which a link can drop without a word.
#
#   cmake -DEXE=orvanel.exe -DOBJDUMP=... -DWINDRES=... -DVERSION=1.0.0 -P check_windows_exe.cmake
cmake_minimum_required(VERSION 3.25)

set(system_dlls advapi32 comctl32 comdlg32 gdi32 imm32 kernel32 msvcrt ntdll ole32 oleaut32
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

execute_process(COMMAND ${WINDRES} -i ${EXE} -O rc OUTPUT_VARIABLE resources
    COMMAND_ERROR_IS_FATAL ANY)
foreach(expected
        "1 14 /\\* RT_GROUP_ICON \\*/\nBEGIN\n[^\n]*Has 5 elements"  # the icon, five sizes
        "VALUE \"ProductName\", \"Orvanel\""
        "VALUE \"ProductVersion\", \"${VERSION}\""
        "1 24 /\\* RT_MANIFEST \\*/"
        "PerMonitorV2")
    if(NOT resources MATCHES "${expected}")
        message(SEND_ERROR "${EXE} lacks the resource matching: ${expected}")
    endif()
endforeach()
