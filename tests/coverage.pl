#!/usr/bin/perl
# coverage.pl SOURCE REASONS GCDA...: the lines and branches of SOURCE that the
# tests ran, from gcov's counters of each program built from it (a build with
# VOTING_COVERAGE, after its tests), added up over those programs. It lists
# each line that no test ran, with its reason from REASONS (lines of "TEXT<tab>
# REASON", TEXT a line of SOURCE as it stands, without its indent), and the
# lines with a branch never taken. It fails where a line that no test ran has
# no reason, or where the counters hold nothing of SOURCE.
use strict;
use warnings;
use Cwd qw(abs_path);
use JSON::PP;

die "usage: $0 SOURCE REASONS GCDA...\n" unless @ARGV >= 3;
my ($source, $reasons_file, @counters) = @ARGV;
my $wanted = abs_path($source) or die "$source: $!\n";

my %reason;
open(my $reasons, '<', $reasons_file) or die "$reasons_file: $!\n";
while (<$reasons>) {
  chomp;
  next if /^#/ || !/\t/;
  my ($text, $why) = split /\t+/, $_, 2;
  $reason{$text} = $why;
}

my (%count, %branches);
for my $gcda (@counters) {
  open(my $gcov, '-|', 'gcov', '--json-format', '--stdout', '--branch-probabilities',
    '--object-directory', $gcda, $source) or die "gcov: $!\n";
  my $json = do { local $/; <$gcov> };
  close($gcov) or die "gcov failed on $gcda\n";
  for my $file (@{decode_json($json)->{files}}) {
    next unless (abs_path($file->{file}) // '') eq $wanted;
    for my $line (@{$file->{lines}}) {
      my $number = $line->{line_number};
      $count{$number} += $line->{count};
      my $index = 0;
      for my $branch (@{$line->{branches}}) {
        next if $branch->{throw}; # to an exception handler: the program throws none
        $branches{$number}[$index++] += $branch->{count};
      }
    }
  }
}
die "gcov's counters hold nothing of $source\n" unless %count;

open(my $fh, '<', $source) or die "$source: $!\n";
my @text = <$fh>;
chomp @text;
s/^\s+// for @text;

my @lines = sort { $a <=> $b } keys %count;
my @unrun = grep { $count{$_} == 0 } @lines;
my ($all, $taken) = (0, 0);
my @partial;
for my $number (sort { $a <=> $b } keys %branches) {
  my @counts = @{$branches{$number}};
  my $here = grep { $_ > 0 } @counts;
  $all += @counts;
  $taken += $here;
  push @partial, sprintf('%5d: %d of %d taken: %s', $number, $here, scalar @counts,
    $text[$number - 1]) if $here < @counts;
}
printf "%s: %d of %d lines run (%.1f%%), %d of %d branches taken (%.1f%%)\n", $source,
  @lines - @unrun, scalar @lines, 100 * (@lines - @unrun) / @lines, $taken, $all,
  $all ? 100 * $taken / $all : 100;
my $unexplained = 0;
print "Lines that no test runs, and why:\n" if @unrun;
for my $number (@unrun) {
  my $text = $text[$number - 1];
  my $why = $reason{$text} // do { $unexplained++; 'NO REASON GIVEN' };
  printf "%5d: %s\n       %s\n", $number, $text, $why;
}
print "Lines with a branch that no test takes:\n", map { "$_\n" } @partial if @partial;
die "$unexplained lines that no test runs have no reason in $reasons_file\n" if $unexplained;
