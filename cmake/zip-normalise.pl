#!/usr/bin/perl
# zip-normalise.pl ZIP: sets, in place, each entry's owner and group to 0 (in the
# Info-ZIP "ux" extra field, 0x7875) and its Unix mode to 0755 when it is a
# directory or its owner may run it, 0644 otherwise. No size changes, so no
# offset moves; the CRCs cover only the contents, which stay as they are.
use strict;
use warnings;

my $path = shift or die "usage: $0 ZIP\n";
open(my $fh, '+<:raw', $path) or die "$path: $!\n";
my $zip = do { local $/; <$fh> };

# Zeroes the owner and group in the extra fields at $at, $length bytes long.
sub zero_owner {
  my ($at, $length) = @_;
  my $end = $at + $length;
  while ($at + 4 <= $end) {
    my ($id, $size) = unpack('v v', substr($zip, $at, 4));
    if ($id == 0x7875) {
      my $field = $at + 4;
      my $uid_size = unpack('C', substr($zip, $field + 1, 1));
      substr($zip, $field + 2, $uid_size) = "\0" x $uid_size;
      my $gid_size = unpack('C', substr($zip, $field + 2 + $uid_size, 1));
      substr($zip, $field + 3 + $uid_size, $gid_size) = "\0" x $gid_size;
    }
    $at += 4 + $size;
  }
}

my $eocd = rindex($zip, "PK\x05\x06");
die "$path: no end of central directory\n" if $eocd < 0;
my ($entries, $directory) = unpack('x10 v x4 V', substr($zip, $eocd, 20));
my $at = $directory;
for (1 .. $entries) {
  die "$path: bad central directory\n" if substr($zip, $at, 4) ne "PK\x01\x02";
  my ($name_length, $extra_length, $comment_length, $attributes, $local) =
    unpack('v v v x4 V V', substr($zip, $at + 28, 18));
  my $mode = ($attributes >> 16) & 0xFFFF;
  my $type = $mode & 0xF000;
  my $runnable = $type == 0x4000 || ($mode & 0100);
  $mode = $type | ($runnable ? 0755 : 0644);
  substr($zip, $at + 38, 4) = pack('V', ($mode << 16) | ($attributes & 0xFFFF));
  zero_owner($at + 46 + $name_length, $extra_length);

  die "$path: bad local header\n" if substr($zip, $local, 4) ne "PK\x03\x04";
  my ($local_name, $local_extra) = unpack('v v', substr($zip, $local + 26, 4));
  zero_owner($local + 30 + $local_name, $local_extra);
  $at += 46 + $name_length + $extra_length + $comment_length;
}

seek($fh, 0, 0) or die "$path: $!\n";
print $fh $zip or die "$path: $!\n";
close($fh) or die "$path: $!\n";
