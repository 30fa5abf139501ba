#!/usr/bin/perl
# zip-normalise.pl ZIP EPOCH: rewrites the zip so that nothing of the builder's
# stays in it: its entries in the order of their names, whatever the order in
# which the file system listed them; each entry's times set to EPOCH (seconds
# since 1970, UTC), the MS-DOS date and time as UTC too, not as the builder's
# local time; its owner and group 0 (in the Info-ZIP "ux" extra field, 0x7875);
# and its Unix mode 0755 when it is a directory or its owner may run it, 0644
# otherwise. The contents and their CRCs stay as they are. It then lists what
# the zip holds, an entry a line in the order of the names: its mode as `ls -l`
# writes it, its size and its name.
use strict;
use warnings;

my ($path, $epoch) = @ARGV;
die "usage: $0 ZIP EPOCH\n" unless defined $epoch && $epoch =~ /^[0-9]+$/;
open(my $fh, '+<:raw', $path) or die "$path: $!\n";
my $zip = do { local $/; <$fh> };

# The MS-DOS time and date of EPOCH, in UTC, to the even second below.
my ($sec, $min, $hour, $mday, $mon, $year) = gmtime($epoch);
die "$path: $epoch is before 1980, which MS-DOS times cannot hold\n" if $year < 80;
my $dos_time = ($hour << 11) | ($min << 5) | ($sec >> 1);
my $dos_date = (($year - 80) << 9) | (($mon + 1) << 5) | $mday;

# In the extra fields of one header, held in $$header from $at for $length
# bytes: the owner and group zeroed, and every time of the "UT" field (0x5455)
# set to EPOCH.
sub normalise_extra {
  my ($header, $at, $length) = @_;
  my $end = $at + $length;
  while ($at + 4 <= $end) {
    my ($id, $size) = unpack('v v', substr($$header, $at, 4));
    my $field = $at + 4;
    if ($id == 0x7875) {
      my $uid_size = unpack('C', substr($$header, $field + 1, 1));
      substr($$header, $field + 2, $uid_size) = "\0" x $uid_size;
      my $gid_size = unpack('C', substr($$header, $field + 2 + $uid_size, 1));
      substr($$header, $field + 3 + $uid_size, $gid_size) = "\0" x $gid_size;
    } elsif ($id == 0x5455) {
      for (my $time = $field + 1; $time + 4 <= $field + $size; $time += 4) {
        substr($$header, $time, 4) = pack('V', $epoch);
      }
    }
    $at += 4 + $size;
  }
}

my $eocd = rindex($zip, "PK\x05\x06");
die "$path: no end of central directory\n" if $eocd < 0;
my ($count, $directory_size, $directory) = unpack('x10 v V V', substr($zip, $eocd, 20));

# Each entry: its name, its central header, and where its local record starts.
my @entries;
my $at = $directory;
for (1 .. $count) {
  die "$path: bad central directory\n" if substr($zip, $at, 4) ne "PK\x01\x02";
  my ($name_length, $extra_length, $comment_length) = unpack('v v v', substr($zip, $at + 28, 6));
  my $size = 46 + $name_length + $extra_length + $comment_length;
  my $central = substr($zip, $at, $size);
  my ($attributes, $local) = unpack('V V', substr($central, 38, 8));
  my $mode = ($attributes >> 16) & 0xFFFF;
  my $type = $mode & 0xF000;
  $mode = $type | (($type == 0x4000 || ($mode & 0100)) ? 0755 : 0644);
  substr($central, 38, 4) = pack('V', ($mode << 16) | ($attributes & 0xFFFF));
  substr($central, 12, 4) = pack('v v', $dos_time, $dos_date);
  normalise_extra(\$central, 46 + $name_length, $extra_length);
  my $listed = sprintf('%s%s %d %s', $type == 0x4000 ? 'd' : '-',
    ($mode & 0777) == 0755 ? 'rwxr-xr-x' : 'rw-r--r--', unpack('V', substr($central, 24, 4)),
    substr($central, 46, $name_length));
  push @entries,
    { name => substr($central, 46, $name_length), central => $central, local => $local, listed => $listed };
  $at += $size;
}

# A local record runs from its header to the next record, or to the central
# directory: the data, and any data descriptor after it, go with it.
my @by_place = sort { $a->{local} <=> $b->{local} } @entries;
for my $i (0 .. $#by_place) {
  my $start = $by_place[$i]{local};
  my $end = $i < $#by_place ? $by_place[$i + 1]{local} : $directory;
  my $record = substr($zip, $start, $end - $start);
  die "$path: bad local header\n" if substr($record, 0, 4) ne "PK\x03\x04";
  my ($name_length, $extra_length) = unpack('v v', substr($record, 26, 4));
  substr($record, 10, 4) = pack('v v', $dos_time, $dos_date);
  normalise_extra(\$record, 30 + $name_length, $extra_length);
  $by_place[$i]{record} = $record;
}

my ($records, $central) = ('', '');
for my $entry (sort { $a->{name} cmp $b->{name} } @entries) {
  substr($entry->{central}, 42, 4) = pack('V', length $records);
  $records .= $entry->{record};
  $central .= $entry->{central};
}
my $end = substr($zip, $eocd);
substr($end, 16, 4) = pack('V', length $records);
$zip = $records . $central . $end;

seek($fh, 0, 0) or die "$path: $!\n";
truncate($fh, 0) or die "$path: $!\n";
print $fh $zip or die "$path: $!\n";
close($fh) or die "$path: $!\n";
print "$_->{listed}\n" for sort { $a->{name} cmp $b->{name} } @entries;
