#pragma once
// Reads a written MP4 back with libavformat and the decoders, for checks on what a player sees.
#include <QImage>
#include <QString>

#include <vector>

struct ProbedPacket {
  double seconds = 0;
  double durationSeconds = 0;
  bool key = false;
  int bytes = 0;
};

struct ProbedVideo {
  QString codec;
  int width = 0;
  int height = 0;
  double durationSeconds = 0;             // of the track alone
  std::vector<ProbedPacket> packets;      // in file order
  std::vector<std::pair<double, QImage>> frames;  // decoded, with their times
};

struct ProbedAudio {
  QString codec;
  int sampleRate = 0;
  int channels = 0;
  double startSeconds = 0;
  std::vector<float> samples;  // first channel, decoded, from startSeconds on
  // Root mean square over [from, to) seconds of the track.
  double rms(double from, double to) const;
};

struct ProbedFile {
  bool opened = false;
  double durationSeconds = 0;
  ProbedVideo video;
  ProbedAudio audio;
  bool hasAudio = false;
};

ProbedFile probeMp4(const QString& path);
