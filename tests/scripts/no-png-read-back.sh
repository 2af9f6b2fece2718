#!/usr/bin/env bash
# Pictures stay images inside the process: PNG bytes are made for files, replies and the clipboard,
# never decoded again. Only steps that work on a stored session later read its pictures back from
# disk: the History list (thumbnails, and the display image of a session that has none), the
# History panel's actions (the region images it copies and sends again), the
# review of a present session (its clean captures) and the agent tools that hand out a stored
# session's pictures (get_annotations, read_frame, get_annotation_feedback); all of them read
# through the session-file helper (core/SessionFile), which decodes within bounds. Pictures an agent
# sends arrive encoded and are decoded once (annotate_understanding's image strokes). The image the
# person picks in present-and-draw to place on the screen comes from outside and is read from its
# file. Any other decoding call in the product's sources fails this check.
set -uo pipefail
root="$1"
allowed='^VistamarkCore/(core/SessionFile|core/ThumbnailCache|present/PresentReviewLayers|present/ImageFileDialog|agent/ToolHandlerSessions|agent/ToolSessionFiles|agent/AgentAnnotate|historypanel/HistoryView)\.cpp:'
# Decoding calls, and pictures made from a file name (QImage image(QDir(d).filePath(f)), QImage(path)).
pattern='loadFromData|QImage::fromData|QPixmap::fromData|QImageReader|QImage( [A-Za-z_]+)?\((QDir|[A-Za-z_]*([pP]ath|[fF]ile|[sS]ourceImage)[A-Za-z_]*\))'
found=$(cd "$root" && grep -rnE "$pattern" VistamarkCore Vistamark --include='*.cpp' --include='*.h' | grep -vE "$allowed")
if [ -n "$found" ]; then
  echo "Pictures decoded inside the process (keep the QImage instead):" >&2
  echo "$found" >&2
  exit 1
fi
echo "no PNG read back: ok"
