@echo off
rem Drop Kingpin maps on this file. Each map is converted with --keep-alignment into a new map
rem beside it, named for the layout it now has: "room.map" in the standard layout gives
rem "room.valve220.map", a Valve 220 "room.map" gives "room.standard.map". A map that holds any
rem Valve 220 face counts as Valve 220. No file is ever written over: when the name is taken,
rem "-2", "-3" and so on are added. The window stays open until a key is pressed.
setlocal EnableExtensions DisableDelayedExpansion
set "tool=%~dp0map220.exe"
set failures=0

if "%~1"=="" (
  echo Drop one or more .map files on this file to convert them.
  echo Each converted map is saved beside the original, which stays as it was.
  set failures=1
  goto finish
)

:next_map
if "%~1"=="" goto finish
call :convert_map "%~f1"
shift
goto next_map

:finish
echo.
pause
exit /b %failures%

rem convert_map <map>: picks the target layout and a free name, then runs map220.
:convert_map
set "map=%~1"
set "stem=%~dpn1"
echo.
if not exist "%map%" (
  echo Not found: "%map%"
  set /a failures+=1
  goto :eof
)
rem A Valve 220 face line holds "(" for its points and "[" for its texture axes.
set "target=valve220"
find "(" <"%map%" | find "[" >nul
if not errorlevel 1 set "target=standard"

set "output=%stem%.%target%.map"
set number=1
:find_free_name
if not exist "%output%" goto run_tool
set /a number+=1
set "output=%stem%.%target%-%number%.map"
goto find_free_name

:run_tool
echo Converting "%map%"
echo        to "%output%" (%target% layout)
"%tool%" --keep-alignment --to %target% "%map%" "%output%"
if errorlevel 1 (
  echo FAILED: "%map%" was not converted.
  set /a failures+=1
  goto :eof
)
echo Done: "%output%"
goto :eof
