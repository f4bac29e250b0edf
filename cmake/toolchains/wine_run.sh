#!/bin/sh
# Runs a Windows program under Wine: wine_run.sh WINE WINESERVER PROGRAM [ARGUMENTS...], with WINEPREFIX
# naming Wine's folder. Returns the program's status once Wine's server for that folder has ended too:
# the server ends as soon as its last program does, and a program started at that moment fails
# ("Connection reset by peer"), so the next program starts only when it is gone.
wine=$1
wineserver=$2
shift 2
"$wine" "$@"
status=$?
"$wineserver" -w
exit $status
