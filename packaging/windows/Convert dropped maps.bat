@echo off
rem Drop Kingpin maps on this file. Each map is converted with --keep-alignment into a new map
rem beside it, named for the layout it now has: "room.map" in the standard layout gives
rem "room.valve220.map", a Valve 220 "room.map" gives "room.standard.map". A map that holds any
rem Valve 220 face line (its texture axes in [ ]) counts as Valve 220. No file is ever written
rem over: when the name is taken, "-2", "-3" and so on are added. The window stays open until a
rem key is pressed.
rem
rem The map's name is only ever read as %~f1 and %~dpn1, never passed to call (which expands a
rem "%" in it a second time and doubles its carets) nor kept in a variable (whose value Wine's
rem cmd expands again), so that names holding "%", "^" or "!" come through whole.
setlocal EnableExtensions DisableDelayedExpansion
set "tool=%~dp0map220.exe"
set failures=0

if "%~1"=="" (
  echo Drop one or more .map files on this file to convert them.
  echo Each converted map is saved beside the original, which stays as it was.
  set failures=1
  goto finish
)

rem Each map in turn: picks the target layout and a free name, then runs map220.
:next_map
if "%~1"=="" goto finish
echo.
if not exist "%~f1" (
  echo Not found: "%~f1"
  set /a failures+=1
  goto map_done
)
rem A Valve 220 face line holds ") " before its texture name, and " [ " and " ] " around each
rem texture axis; a key's text with brackets in it (a message "Press [use] (E)") seldom holds all
rem three. (Wine's findstr finds nothing, so it is find, once for each.)
set "target=valve220"
find ") " <"%~f1" | find " [ " | find " ] " >nul
if not errorlevel 1 set "target=standard"

rem The new map is "%~dpn1.%target%%taken%.map": taken is empty, then -2, -3 and so on.
set "taken="
set number=1
:find_free_name
if not exist "%~dpn1.%target%%taken%.map" goto run_tool
set /a number+=1
set "taken=-%number%"
goto find_free_name

:run_tool
echo Converting "%~f1"
echo        to "%~dpn1.%target%%taken%.map" (%target% layout)
"%tool%" --keep-alignment --to %target% "%~f1" "%~dpn1.%target%%taken%.map"
if errorlevel 1 (
  echo FAILED: "%~f1" was not converted.
  set /a failures+=1
) else (
  echo Done: "%~dpn1.%target%%taken%.map"
)

:map_done
shift
goto next_map

:finish
echo.
pause
exit /b %failures%
